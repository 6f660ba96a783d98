/*
 * Parses HTTP/1.1 requests from whatever bytes have arrived and serializes responses. The caller
 * passes the whole buffer again each time more bytes come. parse() finds the blank line that ends
 * the header, then checks the request line, the version and the header lines. It uses
 * Content-Length to decide whether the body has fully arrived. For a Complete result, frameSize
 * tells the caller how many bytes to drop before parsing a following pipelined request.
 */
#include "httpMessage.h"

#include <QUrl>

namespace http {
namespace {

ParseResult bad(int status, const QString &why)
{
    ParseResult r;
    r.status = ParseStatus::Bad;
    r.errorStatus = status;
    r.error = why;
    return r;
}

// A token needs at least one printable ASCII byte and no separator character. So spaces, control
// bytes, non-ASCII bytes and text like "a:b" all fail.
bool isToken(const QByteArray &s)
{
    if (s.isEmpty()) return false;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c)) return false;
    }
    return true;
}

// The request line must split into exactly three parts on single spaces, so a double space or a
// missing version is rejected. The target must start with "/" and contain no control or non-ASCII
// bytes.
bool parseRequestLine(const QByteArray &line, Request *req)
{
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() || !parts[1].startsWith('/'))
        return false;
    for (const char c : parts[1])
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
    req->method = parts[0];
    req->target = parts[1];
    req->version = parts[2];
    // Example: for the target "/a%20b?wsdl", rawPath is "/a%20b", path is "/a b", and the query
    // holds the key "wsdl".
    const qsizetype q = req->target.indexOf('?');
    req->rawPath = q < 0 ? req->target : req->target.left(q);
    req->path = QUrl::fromPercentEncoding(req->rawPath);
    if (q >= 0) req->query = QUrlQuery(QString::fromUtf8(req->target.mid(q + 1)));
    return true;
}

// Fills headers from the lines after the request line; false on a bad line.
bool parseHeaders(const QByteArray &block, Request *req)
{
    const QList<QByteArray> lines = block.split('\n');
    // The loop starts at 1 to skip the request line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon))) return false;
        // Names are lower-cased so header() can compare them exactly. Duplicate headers are all
        // kept in order, and header() returns the first one.
        req->headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

} // namespace

// Returns the first header whose name matches, or an empty array. A missing header and an empty
// value therefore look the same.
QByteArray Request::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers)
        if (name == lowerName) return value;
    return {};
}

ParseResult parse(const QByteArray &buffer, const Limits &limits)
{
    // Without the blank line the header is still arriving. The result stays Incomplete until the
    // buffer grows past maxHeaderBytes.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer.size() > limits.maxHeaderBytes)
            return bad(431, QStringLiteral("request header too large"));
        return {};
    }
    if (end > limits.maxHeaderBytes) return bad(431, QStringLiteral("request header too large"));
    ParseResult r;
    const QByteArray head = buffer.left(end);
    // The request line is the text before the first CRLF, or the whole header block when it has no
    // CRLF.
    if (!parseRequestLine(head.left(head.indexOf("\r\n") < 0 ? head.size() : head.indexOf("\r\n")),
                          &r.request))
        return bad(400, QStringLiteral("malformed request line"));
    if (r.request.version != "HTTP/1.1" && r.request.version != "HTTP/1.0")
        return bad(505, QStringLiteral("unsupported HTTP version"));
    if (!parseHeaders(head, &r.request)) return bad(400, QStringLiteral("malformed header line"));
    // Any Transfer-Encoding header is refused, so the body length always comes from
    // Content-Length.
    if (!r.request.header("transfer-encoding").isEmpty())
        return bad(411, QStringLiteral("chunked bodies are not accepted; send Content-Length"));
    qsizetype length = 0;
    const QByteArray lengthText = r.request.header("content-length");
    if (!lengthText.isEmpty()) {
        bool ok = false;
        length = lengthText.toLongLong(&ok);
        // A value with non-digit text, such as "12abc", fails toLongLong. Negative lengths are
        // refused explicitly.
        if (!ok || length < 0) return bad(400, QStringLiteral("bad Content-Length"));
    }
    // Refused on the header alone: the body is never read into memory.
    if (length > limits.maxBodyBytes)
        return bad(413, QStringLiteral("request body larger than %1 bytes").arg(limits.maxBodyBytes));
    // The frame is the header, the four-byte blank line and the body. For example, end 100 and
    // length 20 need 124 bytes.
    const qsizetype frame = end + 4 + length;
    if (buffer.size() < frame) {
        r.status = ParseStatus::Incomplete;
        // This is reported only while the body is still missing, so the caller can answer 100
        // Continue before the client sends the body.
        r.expectsContinue = r.request.header("expect").toLower() == "100-continue";
        return r;
    }
    r.request.body = buffer.mid(end + 4, length);
    r.status = ParseStatus::Complete;
    r.frameSize = frame;
    return r;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Status";
    }
}

Response Response::text(int status, const QString &message)
{
    Response r;
    r.status = status;
    r.body = message.toUtf8() + '\n';
    return r;
}

Response Response::json(int status, const QByteArray &body)
{
    Response r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = body;
    return r;
}

QByteArray Response::serialize(bool keepAlive) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    // For HEAD, Content-Length still gives the full body size.
    if (!headOnly) out += body;
    return out;
}

} // namespace http
