#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// HTTP/1.1 requests and responses of talvex's own small HTTP layer. The
// parser works on whatever bytes have arrived and says whether a whole
// request is there, more is needed, or the bytes can never become one.
namespace http {

struct Request
{
    QByteArray method;
    QByteArray target;  // as sent, e.g. "/Talvex/services/IServerBusiness?wsdl"
    QByteArray rawPath; // target before "?", still percent-encoded
    QString path;       // rawPath decoded as UTF-8
    QUrlQuery query;
    QByteArray version;                           // "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray body;
    QHostAddress peer;
    QHostAddress localAddress;
    quint16 localPort = 0;

    QByteArray header(const QByteArray &lowerName) const;
    bool hasQueryItem(const QString &key) const { return query.hasQueryItem(key); }
};

struct Response
{
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool headOnly = false; // reply to HEAD: headers with the length, no body

    void addHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append(qMakePair(name, value));
    }
    static Response text(int status, const QString &message);
    static Response json(int status, const QByteArray &body);
    QByteArray serialize(bool keepAlive) const;
};

QByteArray reasonPhrase(int status);

struct Limits
{
    qsizetype maxHeaderBytes = 16 * 1024;
    qsizetype maxBodyBytes = 1024 * 1024;
};

enum class ParseStatus { Complete, Incomplete, Bad };

struct ParseResult
{
    ParseStatus status = ParseStatus::Incomplete;
    Request request;
    qsizetype frameSize = 0; // bytes the complete request took
    int errorStatus = 0;     // 400, 411, 413, 431, 501, 505 when Bad
    QString error;
    bool expectsContinue = false; // headers done, body pending, client waits for 100
};

ParseResult parse(const QByteArray &buffer, const Limits &limits);

} // namespace http
