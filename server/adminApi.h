#pragma once

#include "httpMessage.h"
#include "passwords.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>

class Publisher;
class Store;

// The operator API under /Talvex/admin/<verb>: POST a JSON object, get
// {"ok":true,...} or {"ok":false,"error":"..."}. Every request must carry
// "Authorization: Bearer <token>". Verbs are kept in one table; more can be
// added with addVerb (e.g. by the robot-link hub: messages, kicks).
class AdminApi
{
public:
    static inline const QString kPrefix = QStringLiteral("/Talvex/admin/");

    // Thrown by a verb to refuse a request: HTTP status and reason.
    struct Refusal
    {
        int status;
        QString reason;
    };
    using Verb = std::function<QJsonObject(const QJsonObject &args)>;

    struct Defaults
    {
        QString scope = QStringLiteral("main");
        QString rights = QStringLiteral("1256");
        passwords::Limits hashLimits{};
    };

    AdminApi(const QString &token, Store &store, Publisher &publisher, Defaults defaults);

    void addVerb(const QString &name, Verb verb);
    // The verb registered under name, or an empty function.
    Verb verb(const QString &name) const { return m_verbs.value(name); }
    QStringList verbNames() const { return m_verbs.keys(); }
    http::Response handle(const http::Request &request);

private:
    void addAccountVerbs();
    void addContentVerbs();
    bool authorised(const http::Request &request) const;

    QByteArray m_token;
    Store &m_store;
    Publisher &m_publisher;
    Defaults m_defaults;
    QMap<QString, Verb> m_verbs;
};
