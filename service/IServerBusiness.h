#pragma once

#include "errors.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// Raised by every failing business-service call: no connection, HTTP error
// status, missing or unusable description, SOAP fault, unreadable reply.
class ServiceError : public AppError
{
public:
    using AppError::AppError;
};

// The SOAP HTTP client object behind a binding: where the description is, or
// where requests go. In description mode it fetches the WSDL once, on the
// first call, and posts to the address the description gives for the port.
class HttpRio
{
public:
    QString wsdlLocation;
    QString service;
    QString port;
    QString url; // direct mode endpoint

    // Posts one request and returns the text of <out>. Throws ServiceError.
    QString invoke(const QString &operation, const QStringList &args);

private:
    QString endpoint();
    std::mutex m_mutex;
    QString m_resolved;
};

class IServerBusinessPortType
{
public:
    explicit IServerBusinessPortType(std::shared_ptr<HttpRio> rio) : m_rio(std::move(rio)) {}

    int authSmKaptcha(const QString &in0, const QString &in1, const QString &in2);
    QString logonAuthN(const QString &in0, const QString &in1, const QString &in2);
    QString getAnnouncement(const QString &in0);
    QString getAnnouncementN(const QString &in0);
    int registerUser(const QString &in0);
    QString getTradePoints(const QString &in0);
    int existMobile(const QString &in0, const QString &in1);
    int alterUserNick(const QString &in0, const QString &in1);
    int alterPwd(const QString &in0, const QString &in1, const QString &in2);
    QString logonAuth(const QString &in0, const QString &in1, const QString &in2);
    int userNotChat(const QString &in0);

    HttpRio &rio() const { return *m_rio; }

private:
    QString callString(const QString &op, const QStringList &args);
    int callInteger(const QString &op, const QStringList &args);
    std::shared_ptr<HttpRio> m_rio;
};

using IServerBusinessRef = std::shared_ptr<IServerBusinessPortType>;

// Builds the address from "conf/server.ini" (sid, pt) when addr is empty:
// the description address in description mode, the endpoint otherwise. A
// given rio is reused; otherwise a new one is made for this binding.
IServerBusinessRef BindBusinessService(bool useWsdl = true, const QString &addr = QString(),
                                       std::shared_ptr<HttpRio> rio = nullptr);

// "http://" + sid + ":" + pt + the service path, from conf/server.ini.
QString businessServiceAddress();
