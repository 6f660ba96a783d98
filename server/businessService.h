#pragma once

#include "httpMessage.h"
#include "passwords.h"
#include "store.h"

#include <QString>
#include <QStringList>

// The business SOAP service at /Talvex/services/IServerBusiness: its
// description (GET ?wsdl) and its eleven operations (POST).
class BusinessService
{
public:
    struct Config
    {
        QString requestKey;
        passwords::Limits hashLimits{};
        bool newAccountsEnabled = true;
        QString newAccountScope = QStringLiteral("main");
        QString newAccountRights = QStringLiteral("1256");
        int boardLimit = 100; // most calls / notices one reply carries
    };

    // A request the service refuses as a SOAP fault (HTTP 500).
    struct Fault
    {
        QString code; // "SOAP-ENV:Client" or "SOAP-ENV:Server"
        QString reason;
    };

    BusinessService(Store &store, Config config);

    http::Response handle(const http::Request &request);

    // One operation by name with its arguments; returns the text of <out>.
    // Throws Fault. `peer` is the address the request came from.
    QString invoke(const QString &operation, const QStringList &args, const QString &peer);

private:
    QString logonAuthN(const QStringList &args, const QString &peer);
    QString getTradePoints(const QStringList &args, bool newestOnly);
    QString getAnnouncement(const QStringList &args, bool newestOnly);
    int registerUser(const QStringList &args, const QString &peer);
    int existMobile(const QStringList &args);
    int alterUserNick(const QStringList &args);
    int alterPwd(const QStringList &args);
    int userNotChat(const QStringList &args);

    QString decipher(const QString &hex, const QString &what) const;
    struct Audience
    {
        QString scope;
        int level = 0;
    };
    Audience boardAudience(const QString &hex) const;

    Store &m_store;
    Config m_config;
};

// The address clients reach the service at, from the request's Host header
// (or the socket's own address when the header is missing or unusable).
QString serviceAddressFor(const http::Request &request);
