#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// SOAP 1.1 document/literal wrapped messages of the business service, written
// and read in one place for the client and the server.
namespace soap {

inline const QString kEnvelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Client request: <op xmlns=ns><in0>..</in0>...</op> inside SOAP-ENV:Body.
QByteArray writeRequest(const QString &operation, const QStringList &args);

struct Request
{
    QString operation;
    QString ns;
    QStringList args; // in0, in1, ... by name; an absent inN reads as empty
};

enum class Status { Complete, Bad };

struct RequestResult
{
    Status status = Status::Bad;
    Request request;
    QString error; // why it is bad
};
RequestResult readRequest(const QByteArray &body);

// Server reply with one <out> child, or a fault.
QByteArray writeResponse(const QString &operation, const QString &out);
QByteArray writeFault(const QString &faultCode, const QString &faultString);

struct ResponseResult
{
    enum Kind { Value, Fault, Bad } kind = Bad;
    QString value; // text of <out>
    QString error; // fault string, or why the reply is unreadable
};
// Reads "<operation>Response/out"; accepts any envelope prefix and an
// unqualified or qualified <out>.
ResponseResult readResponse(const QByteArray &body, const QString &operation);

} // namespace soap
