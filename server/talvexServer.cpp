/*
 * Owns and wires every part of the running server. start() brings the parts up in a fixed order:
 * libsodium, settings, publish folder, admin token and the SQLite store first. Then come the
 * publisher, business service, update folder and admin API, which take the store by reference, and
 * last the HTTP listener and the robot hub. start() returns false with a message at the first step
 * that fails. route() sends each HTTP request to one handler by path. Members are declared store
 * first, so C++ destroys the store after every part built on it.
 */
#include "talvexServer.h"

#include "adminApi.h"
#include "businessService.h"
#include "httpServer.h"
#include "log.h"
#include "noticePage.h"
#include "operations.h"
#include "publisher.h"
#include "robotBridge.h"
#include "robotHub.h"
#include "sqliteStore.h"
#include "updateFolder.h"

#include <QDir>

#include <sodium.h>

using namespace Qt::StringLiterals;

TalvexServer::TalvexServer(ServerSettings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
}

TalvexServer::~TalvexServer()
{
    stop();
}

// These accessors dereference the owned parts, so they may be called only after start() has
// created them.
Store &TalvexServer::store()
{
    return *m_store;
}

Publisher &TalvexServer::publisher()
{
    return *m_publisher;
}

AdminApi &TalvexServer::adminApi()
{
    return *m_admin;
}

quint16 TalvexServer::httpPort() const
{
    // 0 means no listener: before start, after stop, or after a failed listen, because startHttp
    // resets m_http on failure.
    return m_http ? m_http->serverPort() : 0;
}

quint16 TalvexServer::robotPort() const
{
    return m_hub ? m_hub->serverPort() : 0;
}

RobotHub &TalvexServer::robotHub()
{
    return *m_hub;
}

bool TalvexServer::start(QString *error)
{
    // libsodium is set up before the store or password limits are touched; a negative result stops
    // start at once.
    if (sodium_init() < 0) {
        *error = u"libsodium could not be initialised"_s;
        return false;
    }
    if (!m_settings.validate(error)) return false;
    if (!QDir().mkpath(m_settings.publishFolder)) {
        *error = u"cannot create the publish folder %1"_s.arg(m_settings.publishFolder);
        return false;
    }
    QString token;
    if (!ensureAdminToken(m_settings.adminTokenFile, &token, error)) return false;
    // A store that cannot be opened throws StoreError, and its message becomes the start error.
    try {
        m_store = std::make_unique<SqliteStore>(m_settings.storePath);
    } catch (const StoreError &e) {
        *error = e.message();
        return false;
    }
    const passwords::Limits limits = *passwords::limitsByName(m_settings.pwhashLimits);
    m_publisher = std::make_unique<Publisher>(*m_store);
    m_business = std::make_unique<BusinessService>(
        *m_store, BusinessService::Config{m_settings.requestKey, limits, m_settings.newAccountsEnabled,
                                          m_settings.newAccountScope, m_settings.newAccountRights, 100});
    m_updates = std::make_unique<UpdateFolder>(m_settings.publishFolder);
    m_admin = std::make_unique<AdminApi>(
        token, *m_store, *m_publisher,
        AdminApi::Defaults{m_settings.newAccountScope, m_settings.newAccountRights, limits});
    // HTTP is started first, so when it fails the robot hub is never created and robotPort() stays
    // 0.
    if (!startHttp(error) || !startRobotHub(error)) return false;
    talvexlog::event(u"store %1, publish folder %2"_s.arg(m_settings.storePath, m_settings.publishFolder));
    return true;
}

bool TalvexServer::startHttp(QString *error)
{
    HttpServer::Options options;
    options.limits.maxBodyBytes = m_settings.maxBodyBytes;
    options.idleTimeoutMs = m_settings.idleTimeoutMs;
    m_http = std::make_unique<HttpServer>(options, [this](const http::Request &r) { return route(r); });
    QString why;
    if (!m_http->listen(m_settings.listenAddress(), quint16(m_settings.httpPort), &why)) {
        *error =
            u"cannot listen on %1 port %2: %3"_s.arg(m_settings.listen).arg(m_settings.httpPort).arg(why);
        m_http.reset();
        return false;
    }
    talvexlog::event(u"listening on http://%1:%2"_s.arg(m_settings.listen).arg(m_http->serverPort()));
    return true;
}

bool TalvexServer::startRobotHub(QString *error)
{
    // The hub is built over m_hubBackend. Because m_hubBackend is declared before m_hub, it is
    // also destroyed after it.
    m_hubBackend = std::make_unique<StoreHubBackend>(*m_store);
    m_hub = std::make_unique<RobotHub>(*m_hubBackend);
    m_hub->setLogSink([](const QString &text) { talvexlog::event(text); });
    if (!m_hub->listen(m_settings.listenAddress(), quint16(m_settings.robotPort))) {
        *error = u"cannot listen on %1 robot port %2: %3"_s.arg(m_settings.listen)
                     .arg(m_settings.robotPort)
                     .arg(m_hub->errorString());
        m_hub.reset();
        return false;
    }
    // The publisher and the admin verbs are connected to the hub only once it is listening, so a
    // failed listen leaves nothing wired.
    robotBridge::connectPublisher(*m_publisher, *m_hub);
    robotBridge::addAdminVerbs(*m_admin, *m_hub, *m_store);
    return true;
}

void TalvexServer::stop()
{
    // The hub is closed before HTTP, and each part is reset after closing. A second stop, as from
    // the destructor, does nothing, and "stopped" is logged only when HTTP was running.
    if (m_hub) {
        m_hub->close();
        m_hub.reset();
    }
    if (m_http) {
        m_http->close();
        m_http.reset();
        talvexlog::event(u"stopped"_s);
    }
}

http::Response TalvexServer::route(const http::Request &request)
{
    try {
        // The exact paths and the prefixes are tried in this order, and the first match handles
        // the request; any other path gets 404.
        if (request.path == soap::kServicePath) return m_business->handle(request);
        if (request.path.startsWith(UpdateFolder::kPrefix)) return m_updates->handle(request);
        if (request.path == noticePage::kPath) return noticePage::handle(*m_store, request);
        if (request.path.startsWith(AdminApi::kPrefix)) return m_admin->handle(request);
        return http::Response::text(404, u"Not found."_s);
    } catch (const std::exception &e) {
        // A failing request must never take the server down with it.
        talvexlog::event(u"internal error on %1: %2"_s.arg(talvexlog::printable(request.path),
                                                           QString::fromUtf8(e.what())));
        // Only exceptions derived from std::exception become this 500 here. The path is logged
        // through printable rather than raw.
        return http::Response::text(500, u"Internal server error."_s);
    }
}
