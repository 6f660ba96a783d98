/*
 * Holds a fixed table of the business service's operations, each with its name, its number of
 * in-arguments, and whether its out text is read as a string or an integer. Alongside it are the
 * namespace, service, port, port type, binding names and URL path used when writing envelopes and
 * building addresses. findOperation maps a received operation name to its entry.
 */
#pragma once

#include <QString>
#include <QStringView>

#include <array>

// The business service's operations in the interface's fixed order. The client
// proxy, the server dispatcher and the WSDL are all driven by this one table.
namespace soap {

inline const QString kServiceNamespace = QStringLiteral("http://service.talvex.orvane");
inline const QString kServiceName = QStringLiteral("IServerBusiness");
inline const QString kPortName = QStringLiteral("IServerBusinessHttpPort");
inline const QString kPortTypeName = QStringLiteral("IServerBusinessPortType");
inline const QString kBindingName = QStringLiteral("IServerBusinessHttpBinding");
inline const QString kServicePath = QStringLiteral("/Talvex/services/IServerBusiness");

enum class ResultType { String, Integer };

struct Operation
{
    const char16_t *name;
    int paramCount;
    ResultType result;
};

// Each count is the number of in0..inN arguments the operation takes. For example, alterPwd takes
// in0, in1 and in2.
inline constexpr std::array<Operation, 11> kOperations = {{
    {u"authSmKaptcha", 3, ResultType::Integer},
    {u"logonAuthN", 3, ResultType::String},
    {u"getAnnouncement", 1, ResultType::String},
    {u"getAnnouncementN", 1, ResultType::String},
    {u"registerUser", 1, ResultType::Integer},
    {u"getTradePoints", 1, ResultType::String},
    {u"existMobile", 2, ResultType::Integer},
    {u"alterUserNick", 2, ResultType::Integer},
    {u"alterPwd", 3, ResultType::Integer},
    {u"logonAuth", 3, ResultType::String},
    {u"userNotChat", 1, ResultType::Integer},
}};

// Linear, case-sensitive scan: "LogonAuth" is not found. It returns a pointer into the static
// table, or nullptr for an unknown name.
inline const Operation *findOperation(QStringView name)
{
    for (const Operation &op : kOperations)
        if (name == QStringView(op.name)) return &op;
    return nullptr;
}

} // namespace soap
