/*
 * Generates the service's WSDL 1.1 description and reads a port address back out of one. buildWsdl
 * writes the schema, messages, port type, binding and service sections in that order, each
 * generated from the kOperations table. An operation named X yields elements X and XResponse,
 * messages XRequest and XResponse, and port-type and binding operations named X. The sections
 * refer to each other through "tns:" names. findPortAddress streams through a WSDL document to
 * find the soap:address location of one named port of one named service.
 */
#include "wsdl.h"

#include "operations.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace soap {
namespace {

const QString kWsdl = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString kWsdlSoap = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
const QString kXsd = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString kHttpTransport = QStringLiteral("http://schemas.xmlsoap.org/soap/http");

// Writes two wrapper elements per operation into one schema in the service namespace.
// elementFormDefault qualified puts the in/out children in that namespace too.
void writeSchema(QXmlStreamWriter &w)
{
    w.writeStartElement(kWsdl, QStringLiteral("types"));
    w.writeStartElement(kXsd, QStringLiteral("schema"));
    w.writeAttribute(QStringLiteral("targetNamespace"), kServiceNamespace);
    w.writeAttribute(QStringLiteral("elementFormDefault"), QStringLiteral("qualified"));
    w.writeAttribute(QStringLiteral("attributeFormDefault"), QStringLiteral("qualified"));
    // Every child is required exactly once. nillable is chosen per call: string parameters and
    // string results may be nil, while an int result may not.
    const auto element = [&](const QString &name, const QString &type, bool nillable) {
        w.writeEmptyElement(kXsd, QStringLiteral("element"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeAttribute(QStringLiteral("type"), type);
        w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("nillable"),
                         nillable ? QStringLiteral("true") : QStringLiteral("false"));
    };
    for (const Operation &op : kOperations) {
        const QString name = QString::fromUtf16(op.name);
        // Runs twice per operation: first the request wrapper named after the operation, then the
        // XResponse wrapper, and the el == name test tells them apart. For example, paramCount 2
        // with an Int result yields X holding in0 and in1 as xsd:string, and XResponse holding a
        // non-nillable xsd:int out.
        for (const QString &el : {name, name + u"Response"_s}) {
            w.writeStartElement(kXsd, QStringLiteral("element"));
            w.writeAttribute(QStringLiteral("name"), el);
            w.writeStartElement(kXsd, QStringLiteral("complexType"));
            w.writeStartElement(kXsd, QStringLiteral("sequence"));
            if (el == name) {
                for (int i = 0; i < op.paramCount; ++i)
                    element(QStringLiteral("in%1").arg(i), QStringLiteral("xsd:string"), true);
            } else if (op.result == ResultType::String) {
                element(QStringLiteral("out"), QStringLiteral("xsd:string"), true);
            } else {
                element(QStringLiteral("out"), QStringLiteral("xsd:int"), false);
            }
            // Closes sequence, complexType and element, in that order, matching the three starts
            // above.
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
        }
    }
    // Closes schema, then types.
    w.writeEndElement();
    w.writeEndElement();
}

void writeMessages(QXmlStreamWriter &w)
{
    for (const Operation &op : kOperations) {
        const QString name = QString::fromUtf16(op.name);
        // Wrapped style: each message has a single part named parameters. XRequest points at
        // element X and XResponse at element XResponse, matching the schema element names.
        for (const auto &[message, element] :
             {std::pair{name + u"Request"_s, name}, std::pair{name + u"Response"_s, name + u"Response"_s}}) {
            w.writeStartElement(kWsdl, QStringLiteral("message"));
            w.writeAttribute(QStringLiteral("name"), message);
            w.writeEmptyElement(kWsdl, QStringLiteral("part"));
            w.writeAttribute(QStringLiteral("name"), QStringLiteral("parameters"));
            w.writeAttribute(QStringLiteral("element"), u"tns:"_s + element);
            w.writeEndElement();
        }
    }
}

void writePortType(QXmlStreamWriter &w)
{
    w.writeStartElement(kWsdl, QStringLiteral("portType"));
    w.writeAttribute(QStringLiteral("name"), kPortTypeName);
    // The input and output names written here, XRequest and XResponse, are the same names the
    // binding section writes for its input and output.
    for (const Operation &op : kOperations) {
        const QString name = QString::fromUtf16(op.name);
        w.writeStartElement(kWsdl, QStringLiteral("operation"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeEmptyElement(kWsdl, QStringLiteral("input"));
        w.writeAttribute(QStringLiteral("name"), name + u"Request"_s);
        w.writeAttribute(QStringLiteral("message"), u"tns:"_s + name + u"Request"_s);
        w.writeEmptyElement(kWsdl, QStringLiteral("output"));
        w.writeAttribute(QStringLiteral("name"), name + u"Response"_s);
        w.writeAttribute(QStringLiteral("message"), u"tns:"_s + name + u"Response"_s);
        w.writeEndElement();
    }
    w.writeEndElement();
}

void writeBinding(QXmlStreamWriter &w)
{
    w.writeStartElement(kWsdl, QStringLiteral("binding"));
    w.writeAttribute(QStringLiteral("name"), kBindingName);
    w.writeAttribute(QStringLiteral("type"), u"tns:"_s + kPortTypeName);
    // Declares document style over the HTTP transport for the whole binding. Every operation's
    // body is then literal.
    w.writeEmptyElement(kWsdlSoap, QStringLiteral("binding"));
    w.writeAttribute(QStringLiteral("style"), QStringLiteral("document"));
    w.writeAttribute(QStringLiteral("transport"), kHttpTransport);
    for (const Operation &op : kOperations) {
        const QString name = QString::fromUtf16(op.name);
        w.writeStartElement(kWsdl, QStringLiteral("operation"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeEmptyElement(kWsdlSoap, QStringLiteral("operation"));
        // Every operation gets a soapAction attribute with an empty value.
        w.writeAttribute(QStringLiteral("soapAction"), QString());
        // The names built here must equal the input and output names in writePortType, since both
        // are built from the same suffixes.
        for (const auto &[dir, suffix] : {std::pair{QStringLiteral("input"), QStringLiteral("Request")},
                                          std::pair{QStringLiteral("output"), QStringLiteral("Response")}}) {
            w.writeStartElement(kWsdl, dir);
            w.writeAttribute(QStringLiteral("name"), name + suffix);
            w.writeEmptyElement(kWsdlSoap, QStringLiteral("body"));
            w.writeAttribute(QStringLiteral("use"), QStringLiteral("literal"));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
}

} // namespace

QByteArray buildWsdl(const QString &endpointAddress)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // The prefixes are declared before the root starts, so they land on definitions. Attribute
    // values such as "tns:X" and "xsd:string" are plain text the writer never resolves, so they
    // depend on these exact prefixes.
    w.writeNamespace(kWsdl, QStringLiteral("wsdl"));
    w.writeNamespace(kWsdlSoap, QStringLiteral("soap"));
    w.writeNamespace(kXsd, QStringLiteral("xsd"));
    w.writeNamespace(kServiceNamespace, QStringLiteral("tns"));
    w.writeStartElement(kWsdl, QStringLiteral("definitions"));
    w.writeAttribute(QStringLiteral("targetNamespace"), kServiceNamespace);
    writeSchema(w);
    writeMessages(w);
    writePortType(w);
    writeBinding(w);
    w.writeStartElement(kWsdl, QStringLiteral("service"));
    w.writeAttribute(QStringLiteral("name"), kServiceName);
    w.writeStartElement(kWsdl, QStringLiteral("port"));
    w.writeAttribute(QStringLiteral("name"), kPortName);
    w.writeAttribute(QStringLiteral("binding"), u"tns:"_s + kBindingName);
    // The address is written as given, without checks, so an empty string gives an empty location.
    // findPortAddress reports exactly that case as an error.
    w.writeEmptyElement(kWsdlSoap, QStringLiteral("address"));
    w.writeAttribute(QStringLiteral("location"), endpointAddress);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Looks only at direct children of definitions for a wsdl:service with the given name. Inside it,
// it looks at direct children named port with the given name, in any namespace, then takes that
// port's first soap:address child. ok is true only for a non-empty location.
WsdlLookup findPortAddress(const QByteArray &wsdl, const QString &service, const QString &port)
{
    WsdlLookup res;
    QXmlStreamReader r(wsdl);
    // The first element must be definitions in the WSDL namespace. Anything else, including empty
    // or unparsable input, stops the search here.
    if (!r.readNextStartElement() || r.name() != u"definitions" || r.namespaceUri() != kWsdl) {
        res.error = QStringLiteral("the service description is not a WSDL document");
        return res;
    }
    bool serviceFound = false;
    while (r.readNextStartElement()) {
        if (r.name() != u"service" || r.namespaceUri() != kWsdl ||
            r.attributes().value(QStringLiteral("name")) != service) {
            r.skipCurrentElement();
            continue;
        }
        serviceFound = true;
        while (r.readNextStartElement()) {
            if (r.name() != u"port" || r.attributes().value(QStringLiteral("name")) != port) {
                r.skipCurrentElement();
                continue;
            }
            while (r.readNextStartElement()) {
                // The first soap:address decides the result: an empty location gives ok false with
                // its own message, and later siblings are not read.
                if (r.name() == u"address" && r.namespaceUri() == kWsdlSoap) {
                    res.address = r.attributes().value(QStringLiteral("location")).toString();
                    res.ok = !res.address.isEmpty();
                    if (!res.ok) res.error = QStringLiteral("port %1 has an empty address").arg(port);
                    return res;
                }
                r.skipCurrentElement();
            }
            // The port matched but had no soap:address child. The search ends without looking for
            // another port of the same name.
            res.error = QStringLiteral("port %1 has no SOAP address").arg(port);
            return res;
        }
        // Only the first service with the given name is searched. Once its ports run out without a
        // match, the outer loop stops.
        break;
    }
    // A parse error is reported first. Otherwise the message depends on whether the named service
    // was seen: if not, the service is missing; if it was, the port is missing.
    if (r.hasError())
        res.error = QStringLiteral("the service description is unreadable: %1").arg(r.errorString());
    else if (!serviceFound)
        res.error = QStringLiteral("service %1 not found in the service description").arg(service);
    else
        res.error =
            QStringLiteral("port %1 of service %2 not found in the service description").arg(port, service);
    return res;
}

} // namespace soap
