/*
 * Writes and reads the SOAP 1.1 envelopes for the business service, using Qt's XML stream classes.
 * envelope wraps whatever a writer lambda emits in Envelope and Body, with the SOAP-ENV, xsd and
 * xsi prefixes declared. The request, response and fault writers each supply only that body
 * content. Both readers start with enterBody, which steps past Envelope and any Header to the
 * first body child. From there, readRequest collects in0..in15 into arguments, and readResponse
 * returns either the fault text or the <out> value. Errors go into the result's error field rather
 * than being thrown.
 */
#include "soapEnvelope.h"

#include "operations.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace soap {
namespace {

template <typename Body> QByteArray envelope(Body &&writeBody)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    // Namespaces written before the start element are declared on Envelope, so every nested
    // element can use these prefixes.
    w.writeNamespace(kEnvelopeNamespace, QStringLiteral("SOAP-ENV"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
    w.writeStartElement(kEnvelopeNamespace, QStringLiteral("Envelope"));
    w.writeStartElement(kEnvelopeNamespace, QStringLiteral("Body"));
    writeBody(w);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Moves the reader to the first child element of SOAP-ENV:Body; false when absent.
bool enterBody(QXmlStreamReader &r, QString *error)
{
    // The first element must be Envelope in the SOAP 1.1 namespace. An envelope in any other
    // namespace is refused.
    if (!r.readNextStartElement() || r.name() != u"Envelope" || r.namespaceUri() != kEnvelopeNamespace) {
        *error = QStringLiteral("not a SOAP 1.1 envelope");
        return false;
    }
    while (r.readNextStartElement()) {
        if (r.name() == u"Body" && r.namespaceUri() == kEnvelopeNamespace) {
            // Body must contain a child element. A Body with only text gives "empty SOAP body".
            if (r.readNextStartElement()) return true;
            *error = QStringLiteral("empty SOAP body");
            return false;
        }
        r.skipCurrentElement(); // a Header
    }
    *error = r.hasError() ? r.errorString() : QStringLiteral("no SOAP body");
    return false;
}

bool isNil(const QXmlStreamReader &r)
{
    const auto nil = r.attributes().value(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                                          QStringLiteral("nil"));
    // xsi:nil counts only when its value is "true" or "1".
    return nil == u"true" || nil == u"1";
}

// Text of a simple element; the reader ends on its end tag.
bool readText(QXmlStreamReader &r, QString *text)
{
    const bool nil = isNil(r);
    // A child element inside the element sets a reader error, so readText returns false.
    const QString t = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (r.hasError()) return false;
    *text = nil ? QString() : t;
    return true;
}

} // namespace

QByteArray writeRequest(const QString &operation, const QStringList &args)
{
    return envelope([&](QXmlStreamWriter &w) {
        // Unprefixed names under a default namespace on the operation element:
        // the operation and its in0..inN are all qualified in the service namespace.
        w.writeStartElement(operation);
        // The default namespace is declared on the operation element. For logonAuth with three
        // arguments, this gives <logonAuth xmlns=...><in0/><in1/><in2/></logonAuth> in the service
        // namespace.
        w.writeDefaultNamespace(kServiceNamespace);
        for (qsizetype i = 0; i < args.size(); ++i)
            w.writeTextElement(QStringLiteral("in%1").arg(i), args[i]);
        w.writeEndElement();
    });
}

RequestResult readRequest(const QByteArray &body)
{
    RequestResult res;
    QXmlStreamReader r(body);
    if (!enterBody(r, &res.error)) return res;
    res.request.operation = r.name().toString();
    res.request.ns = r.namespaceUri().toString();
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        bool ok = false;
        // "in3" gives index 3. "in", "in16" and "foo" are all refused as unexpected elements.
        const int index = name.startsWith(u"in") ? name.mid(2).toInt(&ok) : -1;
        if (!ok || index < 0 || index > 15) {
            res.error = QStringLiteral("unexpected element <%1>").arg(name);
            return res;
        }
        QString text;
        if (!readText(r, &text)) {
            res.error = r.errorString();
            return res;
        }
        // Gaps are filled with empty strings, so a lone <in2> gives three arguments. A repeated
        // index overwrites the earlier value.
        while (res.request.args.size() <= index)
            res.request.args.append(QString());
        res.request.args[index] = text;
    }
    // Read to the end so that malformed XML after the body is refused too.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError()) {
        res.error = r.errorString();
        return res;
    }
    res.status = Status::Complete;
    return res;
}

QByteArray writeResponse(const QString &operation, const QString &out)
{
    return envelope([&](QXmlStreamWriter &w) {
        w.writeNamespace(kServiceNamespace, QStringLiteral("ns1"));
        w.writeStartElement(kServiceNamespace, operation + u"Response"_s);
        w.writeTextElement(kServiceNamespace, QStringLiteral("out"), out);
        w.writeEndElement();
    });
}

QByteArray writeFault(const QString &faultCode, const QString &faultString)
{
    return envelope([&](QXmlStreamWriter &w) {
        w.writeStartElement(kEnvelopeNamespace, QStringLiteral("Fault"));
        // faultcode and faultstring are written unqualified, as SOAP 1.1 places them.
        w.writeTextElement(QStringLiteral("faultcode"), faultCode);
        w.writeTextElement(QStringLiteral("faultstring"), faultString);
        w.writeEndElement();
    });
}

ResponseResult readResponse(const QByteArray &body, const QString &operation)
{
    ResponseResult res;
    QXmlStreamReader r(body);
    if (!enterBody(r, &res.error)) return res;
    if (r.name() == u"Fault" && r.namespaceUri() == kEnvelopeNamespace) {
        QString code, text;
        while (r.readNextStartElement()) {
            if (r.name() == u"faultstring")
                text = r.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (r.name() == u"faultcode")
                code = r.readElementText(QXmlStreamReader::IncludeChildElements);
            else
                r.skipCurrentElement();
        }
        res.kind = ResponseResult::Fault;
        // faultstring is preferred, then faultcode, then a generic text when both are empty.
        res.error = text.isEmpty() ? code : text;
        if (res.error.isEmpty()) res.error = QStringLiteral("SOAP fault");
        return res;
    }
    // Only the local name "<operation>Response" is compared; its namespace is not checked.
    if (r.name() != QString(operation + u"Response"_s)) {
        res.error = QStringLiteral("unexpected reply element <%1>").arg(r.name().toString());
        return res;
    }
    // Other children are skipped and the first <out> is used. A nil <out> yields an empty value.
    while (r.readNextStartElement()) {
        if (r.name() == u"out") {
            if (!readText(r, &res.value)) {
                res.error = r.errorString();
                return res;
            }
            res.kind = ResponseResult::Value;
            return res;
        }
        r.skipCurrentElement();
    }
    res.error = r.hasError() ? r.errorString() : QStringLiteral("reply has no <out> element");
    return res;
}

} // namespace soap
