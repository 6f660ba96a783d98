#pragma once

#include "soapEnvelope.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThread;
class FakeServerWorker;

// A small HTTP server on 127.0.0.1 (ephemeral port) that answers the business
// service's description and SOAP requests and serves fixed files. It runs on
// its own thread so that callers which block while they wait still get answers.
class FakeBusinessServer
{
public:
    // Returns the text of <out>, or nothing to answer with a SOAP fault.
    using Handler = std::function<std::optional<QString>(const soap::Request &)>;

    FakeBusinessServer();
    ~FakeBusinessServer();

    quint16 port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }

    void setHandler(Handler handler);
    // GET of `path` answers `body` with `status`; anything else is 404.
    void setFile(const QString &path, const QByteArray &body, int status = 200);

    QList<soap::Request> requests() const;
    QStringList fetchedPaths() const;

    // Called by the worker thread.
    std::optional<QString> handle(const soap::Request &request);
    std::pair<int, QByteArray> file(const QString &path);

private:
    mutable QMutex m_mutex;
    Handler m_handler;
    QHash<QString, std::pair<int, QByteArray>> m_files;
    QList<soap::Request> m_requests;
    QStringList m_fetched;
    QThread *m_thread;
    FakeServerWorker *m_worker;
    quint16 m_port = 0;
};

// A port on 127.0.0.1 on which nothing listens.
quint16 closedPort();
