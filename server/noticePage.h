#pragma once

#include "httpMessage.h"
#include "store.h"

// /Talvex/busi/noticeDetail.faces?id=N: one announcement as an HTML page.
namespace noticePage {

inline const QString kPath = QStringLiteral("/Talvex/busi/noticeDetail.faces");

// Every stored text is HTML-escaped; line breaks of the content are kept.
QByteArray render(const Notice &notice);
http::Response handle(Store &store, const http::Request &request);

} // namespace noticePage
