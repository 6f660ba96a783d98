#pragma once

#include "passwords.h"
#include "publisher.h"
#include "settings.h"
#include "store.h"
#include "talvexServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

// A real TalvexServer on 127.0.0.1 with an ephemeral port, run on its own
// thread so the blocking business-service client can call it from the test
// thread. Store and publisher are reached through onServer().
class ServerUnderTest
{
public:
    ServerUnderTest()
    {
        m_settings.listen = QStringLiteral("127.0.0.1");
        m_settings.httpPort = 0;
        m_settings.robotPort = 0;
        m_settings.storePath = m_dir.filePath(QStringLiteral("talvex.db"));
        m_settings.publishFolder = m_dir.filePath(QStringLiteral("publish"));
        m_settings.adminTokenFile = m_dir.filePath(QStringLiteral("admin.token"));
        m_settings.pwhashLimits = QStringLiteral("min");
        m_settings.maxBodyBytes = 64 * 1024;
        m_context.moveToThread(&m_thread);
    }
    ~ServerUnderTest() { stop(); }

    ServerSettings &settings() { return m_settings; }
    QString dir() const { return m_dir.path(); }

    bool start(QString *error)
    {
        m_thread.start();
        bool ok = false;
        onServer([&] {
            m_server = new TalvexServer(m_settings);
            ok = m_server->start(error);
        });
        return ok;
    }

    void stop()
    {
        if (!m_thread.isRunning()) return;
        onServer([&] {
            delete m_server;
            m_server = nullptr;
        });
        m_thread.quit();
        m_thread.wait();
    }

    // Runs fn on the server's thread and waits for it.
    void onServer(const std::function<void()> &fn)
    {
        QMetaObject::invokeMethod(&m_context, fn, Qt::BlockingQueuedConnection);
    }

    TalvexServer &server() { return *m_server; }
    quint16 port() const { return m_server->httpPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QString serviceUrl() const { return base() + QStringLiteral("/Talvex/services/IServerBusiness"); }

    QString adminToken()
    {
        QString token, error;
        readAdminToken(m_settings.adminTokenFile, &token, &error);
        return token;
    }

    void addAccount(Account a, const QString &password)
    {
        a.passwordHash = passwords::hash(password, *passwords::limitsByName(QStringLiteral("min")));
        onServer([&] { m_server->store().addAccount(a); });
    }

    // One raw HTTP exchange: whatever bytes the server sends until it closes
    // or a whole response (by Content-Length) has arrived.
    QByteArray raw(const QByteArray &request)
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port());
        if (!s.waitForConnected(5000)) return {};
        s.write(request);
        s.waitForBytesWritten(5000);
        QByteArray got;
        while (s.waitForReadyRead(5000)) {
            got += s.readAll();
            const qsizetype end = got.indexOf("\r\n\r\n");
            if (end < 0) continue;
            const qsizetype lenAt = got.toLower().indexOf("content-length: ");
            if (lenAt >= 0 && lenAt < end) {
                const qsizetype len =
                    got.mid(lenAt + 16, got.indexOf("\r\n", lenAt) - lenAt - 16).toLongLong();
                if (got.size() >= end + 4 + len) break;
            }
        }
        return got;
    }

    static int statusOf(const QByteArray &response) { return response.mid(9, 3).toInt(); }
    static QByteArray bodyOf(const QByteArray &response)
    {
        return response.mid(response.indexOf("\r\n\r\n") + 4);
    }

private:
    QTemporaryDir m_dir;
    ServerSettings m_settings;
    QThread m_thread;
    QObject m_context;
    TalvexServer *m_server = nullptr;
};

inline Account makeAccount(const QString &userId, const QString &scope = QStringLiteral("main"),
                           const QString &level = QStringLiteral("1"), bool enabled = true)
{
    Account a;
    a.userId = userId;
    a.nickname = QStringLiteral("nick-") + userId;
    a.qq = QStringLiteral("12345");
    a.enabled = enabled;
    a.level = level;
    a.rights = QStringLiteral("123456");
    a.scope = scope;
    return a;
}
