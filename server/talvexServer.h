#pragma once

#include "settings.h"

#include <QObject>

#include <memory>

class AdminApi;
class RobotHub;
class StoreHubBackend;
class BusinessService;
class HttpServer;
class Publisher;
class SqliteStore;
class Store;
class UpdateFolder;
namespace http {
struct Request;
struct Response;
} // namespace http

// Everything `talvex serve` runs, in one event loop: the store, the
// publisher, the HTTP listener with its routes and (beside it) the robot
// link hub. start() brings them up in order and says clearly why it cannot.
class TalvexServer : public QObject
{
    Q_OBJECT
public:
    explicit TalvexServer(ServerSettings settings, QObject *parent = nullptr);
    ~TalvexServer() override;

    bool start(QString *error);
    void stop();

    quint16 httpPort() const;
    quint16 robotPort() const;
    const ServerSettings &settings() const { return m_settings; }
    Store &store();
    Publisher &publisher();
    AdminApi &adminApi();
    RobotHub &robotHub();

    // The HTTP routes; public so tests can drive them without a socket.
    http::Response route(const http::Request &request);

private:
    bool startHttp(QString *error);
    bool startRobotHub(QString *error);

    ServerSettings m_settings;
    std::unique_ptr<SqliteStore> m_store;
    std::unique_ptr<Publisher> m_publisher;
    std::unique_ptr<BusinessService> m_business;
    std::unique_ptr<UpdateFolder> m_updates;
    std::unique_ptr<AdminApi> m_admin;
    std::unique_ptr<HttpServer> m_http;
    std::unique_ptr<StoreHubBackend> m_hubBackend;
    std::unique_ptr<RobotHub> m_hub;
};
