/*
 * Runs a loopback HTTP server on a private thread. It parses each request once the headers and the
 * Content-Length body have arrived, records the request, and writes back whatever the current
 * handler returns. The server and socket objects live on m_thread through m_context, and the
 * constructor and destructor block on that thread to create and delete them. The handler and the
 * request log are shared with the test thread and guarded by m_mutex, which handle, requests and
 * setHandler all take.
 */
#include "fakeHttpServer.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

FakeHttpServer::FakeHttpServer(Handler handler) : m_handler(std::move(handler))
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // BlockingQueuedConnection makes the constructor wait until listen has run, so m_port is set
    // before port or baseUrl can be read.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_server = new QTcpServer;
            // Port 0 lets the system pick a free port. The result of listen is not checked; a
            // failure leaves serverPort at 0.
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
            QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
                while (QTcpSocket *s = m_server->nextPendingConnection()) {
                    // Each connection gets its own buffer, captured by the readyRead lambda,
                    // because a request may arrive over several reads.
                    auto buffer = std::make_shared<QByteArray>();
                    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                        buffer->append(s->readAll());
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        // The headers are not complete yet, so the lambda waits for more data. The
                        // headers are parsed again on every later read until the body is complete.
                        if (end < 0) return;
                        Request req;
                        const QList<QByteArray> lines = buffer->left(end).split('\n');
                        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                        req.method = first.value(0);
                        req.target = first.value(1);
                        for (qsizetype i = 1; i < lines.size(); ++i) {
                            const qsizetype colon = lines[i].indexOf(':');
                            // colon > 0 skips lines without a name. Names are lowered, so lookups
                            // such as content-length ignore case. A repeated header keeps its last
                            // value.
                            if (colon > 0)
                                req.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                                   lines[i].mid(colon + 1).trimmed());
                        }
                        // A missing or non-numeric Content-Length counts as 0, so a body is read
                        // only when that header is given.
                        const qsizetype length = req.headers.value("content-length", "0").toLongLong();
                        // end + 4 skips the blank-line separator. With end 40 and length 10, the
                        // request is complete once 54 bytes are buffered.
                        if (buffer->size() < end + 4 + length) return;
                        req.body = buffer->mid(end + 4, length);
                        const Response res = handle(req);
                        if (res.dropConnection) {
                            // abort closes the connection at once with nothing written, so the
                            // client sees a dropped connection instead of a response.
                            s->abort();
                            return;
                        }
                        s->write("HTTP/1.1 " + QByteArray::number(res.status) +
                                 " X\r\nContent-Type: " + res.contentType +
                                 "\r\nContent-Length: " + QByteArray::number(res.body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + res.body);
                        // Connection: close together with disconnectFromHost ends the connection
                        // after one answer. The disconnected signal then deletes the socket.
                        s->disconnectFromHost();
                    });
                }
            });
        },
        Qt::BlockingQueuedConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // These objects belong to m_thread, so they must be deleted there. Deleting the server
            // also deletes the sockets still open, which are its children.
            delete m_server;
            delete m_context;
        },
        Qt::BlockingQueuedConnection);
    // The thread is stopped only after the objects living on it are gone.
    m_thread.quit();
    m_thread.wait();
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QList<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void FakeHttpServer::setHandler(Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = std::move(handler);
}

// The request is logged even when the handler then drops the connection. The handler runs with the
// non-recursive mutex held, so it must not call requests or setHandler.
FakeHttpServer::Response FakeHttpServer::handle(const Request &r)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(r);
    return m_handler(r);
}
