#pragma once

#include <QByteArray>
#include <QString>

// The business service's description, generated from the operation table.
namespace soap {

// A WSDL 1.1 document (document/literal wrapped, SOAP 1.1 over HTTP) whose
// soap:address is endpointAddress.
QByteArray buildWsdl(const QString &endpointAddress);

struct WsdlLookup
{
    bool ok = false;
    QString address; // soap:address of the port
    QString error;
};
// Finds the endpoint address of port `port` of service `service`.
WsdlLookup findPortAddress(const QByteArray &wsdl, const QString &service, const QString &port);

} // namespace soap
