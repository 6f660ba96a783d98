/*
 * Serves one stored announcement as a small HTML page. handle checks the method and the id query
 * value, looks the notice up in the store and passes it to render, which builds the page. Unknown
 * or malformed ids get a plain-text 404.
 */
#include "noticePage.h"

using namespace Qt::StringLiterals;

namespace noticePage {

QByteArray render(const Notice &notice)
{
    // A missing or empty title falls back to the fixed heading.
    const QString title = notice.title && !notice.title->isEmpty() ? *notice.title : u"公告"_s;
    QString content = notice.content.toHtmlEscaped();
    // "\r\n" is replaced first; replacing '\n' alone would leave a stray '\r' in front of each
    // <br>.
    content.replace(u"\r\n"_s, u"<br>"_s).replace(u'\n', u"<br>"_s);
    const QString html = u"<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                         "<title>%1</title><style>body{font-family:sans-serif;margin:2em;max-width:48em}"
                         ".date{color:#666}</style></head>\n<body><h1>%1</h1>\n<p class=\"date\">%2</p>\n"
                         "<div class=\"content\">%3</div>\n</body></html>\n"_s.arg(
                             title.toHtmlEscaped(), notice.noticeDate.toHtmlEscaped(), content);
    return html.toUtf8();
}

http::Response handle(Store &store, const http::Request &request)
{
    if (request.method != "GET" && request.method != "HEAD") return http::Response::text(405, u"Use GET."_s);
    const QString idText = request.query.queryItemValue(u"id"_s);
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    // The store is consulted only for a positive number; "abc", "0" or "-3" go straight to 404.
    const std::optional<Notice> notice = ok && id > 0 ? store.findNotice(id) : std::nullopt;
    if (!notice) {
        http::Response r = http::Response::text(404, u"没有这条公告 (no such notice)."_s);
        return r;
    }
    http::Response r;
    r.contentType = "text/html; charset=utf-8";
    r.body = render(*notice);
    return r;
}

} // namespace noticePage
