/*
 * Serves the business SOAP endpoint over HTTP. GET or HEAD with ?wsdl returns the service
 * description carrying this server's own address. POST bodies are parsed as SOAP, dispatched by
 * operation name through invoke and wrapped as a SOAP response. Failures travel as Fault
 * exceptions and become HTTP 500 SOAP faults. Store errors become a generic server fault, and
 * deciphering errors become client faults naming the value.
 */
#include "businessService.h"

#include "Des.h"
#include "log.h"
#include "operations.h"
#include "soapEnvelope.h"
#include "wsdl.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString kClient = u"SOAP-ENV:Client"_s;
const QString kServer = u"SOAP-ENV:Server"_s;

http::Response faultResponse(const BusinessService::Fault &fault)
{
    http::Response r;
    r.status = 500;
    r.contentType = "text/xml; charset=utf-8";
    r.body = soap::writeFault(fault.code, fault.reason);
    return r;
}

} // namespace

QString serviceAddressFor(const http::Request &request)
{
    static const QRegularExpression hostRe(uR"(^([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?$)"_s);
    QString host = QString::fromLatin1(request.header("host"));
    if (!hostRe.match(host).hasMatch()) {
        const QString addr = request.localAddress.protocol() == QAbstractSocket::IPv6Protocol
                                 ? u'[' + request.localAddress.toString() + u']'
                                 : request.localAddress.toString();
        host = addr + u':' + QString::number(request.localPort);
    }
    return u"http://"_s + host + soap::kServicePath;
}

BusinessService::BusinessService(Store &store, Config config) : m_store(store), m_config(std::move(config)) {}

http::Response BusinessService::handle(const http::Request &request)
{
    if (request.method == "GET" || request.method == "HEAD") {
        // Either spelling of the wsdl query item is accepted. Without it a GET gets a plain-text
        // 404 that points to it.
        if (!request.hasQueryItem(u"wsdl"_s) && !request.hasQueryItem(u"WSDL"_s))
            return http::Response::text(404, u"Add ?wsdl for the service description."_s);
        http::Response r;
        r.contentType = "text/xml; charset=utf-8";
        r.body = soap::buildWsdl(serviceAddressFor(request));
        return r;
    }
    if (request.method != "POST") {
        http::Response r =
            http::Response::text(405, u"Use POST for requests, GET ?wsdl for the description."_s);
        r.addHeader("Allow", "GET, HEAD, POST");
        return r;
    }
    const QString peer = request.peer.toString();
    const soap::RequestResult parsed = soap::readRequest(request.body);
    // A request that does not parse completely is answered as a client fault before any operation
    // runs.
    if (parsed.status != soap::Status::Complete) {
        talvexlog::event(
            u"soap fault to %1: malformed request: %2"_s.arg(peer, talvexlog::printable(parsed.error)));
        return faultResponse({kClient, u"Malformed SOAP request: "_s + parsed.error});
    }
    try {
        const QString out = invoke(parsed.request.operation, parsed.request.args, peer);
        http::Response r;
        r.contentType = "text/xml; charset=utf-8";
        r.body = soap::writeResponse(parsed.request.operation, out);
        return r;
    } catch (const Fault &fault) {
        talvexlog::event(u"soap fault to %1 on %2: %3"_s.arg(
            peer, talvexlog::printable(parsed.request.operation), fault.reason));
        return faultResponse(fault);
    }
}

QString BusinessService::invoke(const QString &operation, const QStringList &args, const QString &peer)
{
    const soap::Operation *op = soap::findOperation(operation);
    // The operation name comes from the request, so it is echoed through printable and cut to 40
    // characters.
    if (!op) throw Fault{kClient, u"Unknown operation "_s + talvexlog::printable(operation, 40)};
    // Argument counts must match the operation table exactly, so the handlers index args without
    // range checks.
    if (args.size() != op->paramCount)
        throw Fault{
            kClient,
            u"%1 takes %2 parameters, %3 given"_s.arg(operation).arg(op->paramCount).arg(args.size())};
    try {
        if (operation == u"logonAuthN" || operation == u"logonAuth") return logonAuthN(args, peer);
        if (operation == u"getTradePoints") return getTradePoints(args, false);
        if (operation == u"getAnnouncement" || operation == u"getAnnouncementN")
            return getAnnouncement(args, operation == u"getAnnouncementN");
        int result = 2; // authSmKaptcha: this server issues no SMS codes, so no code is right
        if (operation == u"registerUser")
            result = registerUser(args, peer);
        else if (operation == u"existMobile")
            result = existMobile(args);
        else if (operation == u"alterUserNick")
            result = alterUserNick(args);
        else if (operation == u"alterPwd")
            result = alterPwd(args);
        else if (operation == u"userNotChat")
            result = userNotChat(args);
        return QString::number(result);
    } catch (const StoreError &e) {
        talvexlog::event(u"store failure in %1: %2"_s.arg(operation, e.message()));
        throw Fault{kServer, u"The server could not complete the request."_s};
    }
}

QString BusinessService::decipher(const QString &hex, const QString &what) const
{
    try {
        return DesDecryptHex(hex, m_config.requestKey);
    } catch (const DesError &) {
        throw Fault{kClient, u"The %1 cannot be deciphered."_s.arg(what)};
    }
}

// "vip2" splits into scope "vip" and level 2. "vip7", a lone "2" and an empty value are refused.
BusinessService::Audience BusinessService::boardAudience(const QString &hex) const
{
    // The request value is the scope code followed directly by the one-digit level code.
    const QString plain = decipher(hex, u"request value"_s);
    Audience a;
    a.scope = plain.left(plain.size() - 1);
    a.level = plain.isEmpty() ? -1 : plain.back().unicode() - u'0';
    if (a.level < 0 || a.level > 2 || a.scope.isEmpty() || a.scope.size() > 32)
        throw Fault{kClient, u"The request value is not a scope code and level."_s};
    return a;
}
