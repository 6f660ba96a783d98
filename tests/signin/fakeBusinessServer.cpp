#include "fakeBusinessServer.h"

#include "operations.h"
#include "wsdl.h"

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

class FakeServerWorker : public QObject
{
public:
    explicit FakeServerWorker(FakeBusinessServer *owner) : m_owner(owner) {}

    // Port 0 lets the system choose a free port, and the chosen one is returned. The constructor
    // calls this on the worker thread, so the QTcpServer is created there with the worker as its
    // parent.
    quint16 listen()
    {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, so connections that arrive together are all wired
            // to readFrom.
            while (QTcpSocket *s = m_server->nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
        });
        return m_server->serverPort();
    }

private:
    // The per-socket buffer survives between readyRead calls. For example, with the blank line at
    // index 100 and a Content-Length of 20, the method returns early until the buffer holds 124
    // bytes. The number 15 is the length of "content-length:", so mid(15) keeps only the value.
    void readFrom(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        qsizetype length = 0;
        for (const QByteArray &line : lines)
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        // The body is not complete yet, so the buffer is kept for the next readyRead.
        if (buffer.size() < headerEnd + 4 + length) return;
        const QByteArray body = buffer.mid(headerEnd + 4, length);
        m_buffers.remove(socket);
        respond(socket, requestLine.value(0), QUrl(QString::fromLatin1(requestLine.value(1))), body);
    }

    void respond(QTcpSocket *socket, const QByteArray &method, const QUrl &url, const QByteArray &body)
    {
        int status = 200;
        QByteArray reply;
        QByteArray type = "text/xml; charset=utf-8";
        if (url.path() == soap::kServicePath && method == "GET" && url.query() == u"wsdl") {
            reply = soap::buildWsdl(
                QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(soap::kServicePath));
        } else if (url.path() == soap::kServicePath && method == "POST") {
            // Only a fully parsed request reaches handle. A malformed one gets a fault without
            // being recorded in requests().
            const soap::RequestResult r = soap::readRequest(body);
            const std::optional<QString> out =
                r.status == soap::Status::Complete ? m_owner->handle(r.request) : std::nullopt;
            status = out ? 200 : 500;
            reply = out ? soap::writeResponse(r.request.operation, *out)
                        : soap::writeFault(QStringLiteral("SOAP-ENV:Server"), QStringLiteral("refused"));
        } else {
            // The owner logs the path in fetchedPaths. It answers the status and body given to
            // setFile, or 404 with a small page.
            std::tie(status, reply) = m_owner->file(url.path());
            type = "text/plain";
        }
        // The reply carries an exact Content-Length and Connection: close, and the socket is shut
        // after writing, so each connection carries one request.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
                          "\r\nContent-Length: " + QByteArray::number(reply.size()) +
                          "\r\nConnection: close\r\n\r\n";
        socket->write(head + reply);
        socket->disconnectFromHost();
        // The socket is deleted on the worker thread once the peer has gone.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    FakeBusinessServer *m_owner;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The worker is moved before the thread starts. The blocking invoke makes m_port valid before the
// constructor returns. As with any BlockingQueuedConnection, it must not be called from m_thread
// itself.
FakeBusinessServer::FakeBusinessServer() : m_thread(new QThread), m_worker(new FakeServerWorker(this))
{
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

// The worker, and with it its QTcpServer and sockets, is deleted on its own thread before that
// thread is stopped and joined.
FakeBusinessServer::~FakeBusinessServer()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void FakeBusinessServer::setHandler(Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = std::move(handler);
}

void FakeBusinessServer::setFile(const QString &path, const QByteArray &body, int status)
{
    QMutexLocker lock(&m_mutex);
    m_files.insert(path, {status, body});
}

QList<soap::Request> FakeBusinessServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QStringList FakeBusinessServer::fetchedPaths() const
{
    QMutexLocker lock(&m_mutex);
    return m_fetched;
}

// The request is recorded before the handler runs, so requests() already shows it while a handler
// is still blocked. The handler is copied under the lock but called outside it, so a handler that
// waits never holds m_mutex.
std::optional<QString> FakeBusinessServer::handle(const soap::Request &request)
{
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
        handler = m_handler;
    }
    return handler ? handler(request) : std::nullopt;
}

std::pair<int, QByteArray> FakeBusinessServer::file(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_fetched.append(path);
    return m_files.value(path, {404, QByteArray("<html>not found</html>")});
}

// Binds a system-chosen port and closes it again. Nothing here listens on the returned port
// afterwards.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
