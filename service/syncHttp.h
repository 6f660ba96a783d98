#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

// A blocking HTTP exchange for code that must answer synchronously. The
// exchange runs on a short-lived thread with its own event loop, so the
// caller's event loop is not spun (no re-entrant window events). Every
// exchange has the HTTP layer's default transfer timeout.
struct HttpExchange
{
    bool transportOk = false; // a reply with a status line arrived
    int status = 0;
    QByteArray body;
    QString error; // transport failure text
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

HttpExchange httpGet(const QUrl &url);
HttpExchange httpPost(const QUrl &url, const QByteArray &body, const HttpHeaders &headers);
