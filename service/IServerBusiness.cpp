/*
 * Client side of the business SOAP service. Each public operation packs its string arguments into
 * a list and passes it to callString or callInteger, and both of those go through HttpRio::invoke.
 * invoke first gets the endpoint: the fixed url, or, when wsdlLocation is set, an address looked
 * up once from the fetched WSDL and cached under a mutex. It then posts a SOAP envelope and turns
 * the reply into a string, or throws ServiceError on any failure. BindBusinessService sets up an
 * HttpRio for one of the two modes and wraps it in a port-type object.
 */
#include "IServerBusiness.h"

#include "myConfUtil.h"
#include "operations.h"
#include "soapEnvelope.h"
#include "syncHttp.h"
#include "wsdl.h"

#include <QUrl>

namespace {

QUrl checkedUrl(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
        throw ServiceError(QStringLiteral("Invalid service address \"%1\"").arg(address));
    return url;
}

// Picks the message by the stage that failed. If the transport failed, it reports the transport
// error text; otherwise it reports the status, such as "HTTP error 404 from <address>".
QString transportFailure(const QString &address, const HttpExchange &x)
{
    if (!x.transportOk) return QStringLiteral("Cannot reach %1: %2").arg(address, x.error);
    return QStringLiteral("HTTP error %1 from %2").arg(x.status).arg(address);
}

} // namespace

QString HttpRio::endpoint()
{
    // Direct mode returns here without taking the lock. While wsdlLocation is non-empty, url is
    // ignored.
    if (wsdlLocation.isEmpty()) return url;
    // The lock makes concurrent first calls fetch the description only once. Later calls return
    // the cached address.
    std::lock_guard lock(m_mutex);
    if (!m_resolved.isEmpty()) return m_resolved;
    const HttpExchange x = httpGet(checkedUrl(wsdlLocation));
    if (!x.transportOk || x.status < 200 || x.status > 299)
        throw ServiceError(transportFailure(wsdlLocation, x));
    const soap::WsdlLookup found = soap::findPortAddress(x.body, service, port);
    if (!found.ok) throw ServiceError(found.error);
    // The address is cached only on success. A failed fetch or lookup throws before this point, so
    // the next call fetches again.
    m_resolved = found.address;
    return m_resolved;
}

QString HttpRio::invoke(const QString &operation, const QStringList &args)
{
    const QString address = endpoint();
    // The address is checked again on every call, because in description mode it comes from the
    // server's WSDL rather than local settings.
    const HttpExchange x = httpPost(checkedUrl(address), soap::writeRequest(operation, args),
                                    {{"SOAPAction", "\"\""}, {"Content-Type", "text/xml; charset=utf-8"}});
    if (!x.transportOk) throw ServiceError(transportFailure(address, x));
    // A fault usually comes with status 500: read the body first so the
    // caller sees the server's own words.
    const soap::ResponseResult r = soap::readResponse(x.body, operation);
    if (r.kind == soap::ResponseResult::Fault)
        throw ServiceError(QStringLiteral("The service reported a fault: %1").arg(r.error));
    // Status is checked only after the fault test. A 500 that carries a fault reports the fault
    // text, while a 500 with any other body reports the status.
    if (x.status < 200 || x.status > 299) throw ServiceError(transportFailure(address, x));
    // Any other outcome, such as a reply without <out>, throws with the reader's error text.
    if (r.kind != soap::ResponseResult::Value)
        throw ServiceError(QStringLiteral("Unreadable reply to %1: %2").arg(operation, r.error));
    return r.value;
}

QString IServerBusinessPortType::callString(const QString &op, const QStringList &args)
{
    return m_rio->invoke(op, args);
}

// Whitespace is trimmed before parsing, so a reply of " 1\n" gives 1. A reply that is not an
// integer throws, quoting at most its first 64 characters.
int IServerBusinessPortType::callInteger(const QString &op, const QStringList &args)
{
    const QString text = m_rio->invoke(op, args);
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw ServiceError(QStringLiteral("Reply to %1 is not an integer: \"%2\"").arg(op, text.left(64)));
    return v;
}

int IServerBusinessPortType::authSmKaptcha(const QString &in0, const QString &in1, const QString &in2)
{
    return callInteger(QStringLiteral("authSmKaptcha"), {in0, in1, in2});
}

QString IServerBusinessPortType::logonAuthN(const QString &in0, const QString &in1, const QString &in2)
{
    return callString(QStringLiteral("logonAuthN"), {in0, in1, in2});
}

QString IServerBusinessPortType::getAnnouncement(const QString &in0)
{
    return callString(QStringLiteral("getAnnouncement"), {in0});
}

QString IServerBusinessPortType::getAnnouncementN(const QString &in0)
{
    return callString(QStringLiteral("getAnnouncementN"), {in0});
}

int IServerBusinessPortType::registerUser(const QString &in0)
{
    return callInteger(QStringLiteral("registerUser"), {in0});
}

QString IServerBusinessPortType::getTradePoints(const QString &in0)
{
    return callString(QStringLiteral("getTradePoints"), {in0});
}

int IServerBusinessPortType::existMobile(const QString &in0, const QString &in1)
{
    return callInteger(QStringLiteral("existMobile"), {in0, in1});
}

int IServerBusinessPortType::alterUserNick(const QString &in0, const QString &in1)
{
    return callInteger(QStringLiteral("alterUserNick"), {in0, in1});
}

int IServerBusinessPortType::alterPwd(const QString &in0, const QString &in1, const QString &in2)
{
    return callInteger(QStringLiteral("alterPwd"), {in0, in1, in2});
}

QString IServerBusinessPortType::logonAuth(const QString &in0, const QString &in1, const QString &in2)
{
    return callString(QStringLiteral("logonAuth"), {in0, in1, in2});
}

int IServerBusinessPortType::userNotChat(const QString &in0)
{
    return callInteger(QStringLiteral("userNotChat"), {in0});
}

QString businessServiceAddress()
{
    return QStringLiteral("http://") + ReadServ(QStringLiteral("sid"), QStringLiteral("127.0.0.1")) + u':' +
           ReadServ(QStringLiteral("pt"), QStringLiteral("8080")) + soap::kServicePath;
}

// A non-empty addr is used exactly as given in either mode. Only the generated default gets
// "?wsdl" appended in description mode.
IServerBusinessRef BindBusinessService(bool useWsdl, const QString &addr, std::shared_ptr<HttpRio> rio)
{
    QString address = addr;
    if (address.isEmpty()) {
        address = businessServiceAddress();
        if (useWsdl) address += QStringLiteral("?wsdl");
    }
    if (!rio) rio = std::make_shared<HttpRio>();
    // Only the chosen mode's fields are written. A passed-in rio keeps any other fields it already
    // had, and a non-empty wsdlLocation takes precedence over url in endpoint.
    if (useWsdl) {
        rio->wsdlLocation = address;
        rio->service = soap::kServiceName;
        rio->port = soap::kPortName;
    } else {
        rio->url = address;
    }
    // The port type shares ownership of rio with any caller that passed one in, so both see the
    // same cached endpoint.
    return std::make_shared<IServerBusinessPortType>(std::move(rio));
}
