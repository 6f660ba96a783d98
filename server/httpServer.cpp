/*
 * Accepts TCP connections up to a cap and answers each complete request by calling the handler.
 * Each socket keeps its unparsed bytes in a dynamic property between reads. A single-shot idle
 * timer per socket is restarted on every read and aborts the connection when it goes quiet. On
 * disconnect, the live count drops and the socket is scheduled for deletion.
 */
#include "httpServer.h"

#include "log.h"

#include <QTcpSocket>
#include <QTimer>

HttpServer::HttpServer(Options options, Handler handler, QObject *parent)
    : QObject(parent), m_options(options), m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    // When listening fails, the error text is written through error, so error must not be null.
    if (m_server.listen(address, port)) return true;
    *error = m_server.errorString();
    return false;
}

void HttpServer::close()
{
    m_server.close();
}

void HttpServer::acceptPending()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Over the cap, the socket gets a 503 and is closed without being counted.
        if (m_connections >= m_options.maxConnections) {
            refuse(socket, 503, QStringLiteral("too many connections"));
            continue;
        }
        ++m_connections;
        // The timer is parented to the socket, so it is destroyed with the socket.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(m_options.idleTimeoutMs);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, idle] { serve(socket, idle); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_connections;
            socket->deleteLater();
        });
        idle->start();
    }
}

void HttpServer::refuse(QTcpSocket *socket, int status, const QString &why)
{
    talvexlog::event(
        QStringLiteral("http %1 from %2: %3").arg(status).arg(socket->peerAddress().toString(), why));
    socket->write(http::Response::text(status, why).serialize(false));
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
}

void HttpServer::serve(QTcpSocket *socket, QTimer *idle)
{
    // Read signals that arrive after a disconnect or abort are ignored.
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    idle->start();
    // Requests that arrive back to back are answered in order from one buffer.
    QByteArray buffer = socket->property("httpBuffer").toByteArray() + socket->readAll();
    for (;;) {
        http::ParseResult parsed = http::parse(buffer, m_options.limits);
        if (parsed.status == http::ParseStatus::Bad) {
            socket->setProperty("httpBuffer", QByteArray());
            refuse(socket, parsed.errorStatus, parsed.error);
            return;
        }
        if (parsed.status == http::ParseStatus::Incomplete) {
            // 100 Continue goes out at most once per request. The flag is cleared when that
            // request completes.
            if (parsed.expectsContinue && !socket->property("httpContinued").toBool()) {
                socket->setProperty("httpContinued", true);
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            // The saved buffer may hold the start of a request that follows ones already answered
            // in this call.
            socket->setProperty("httpBuffer", buffer);
            return;
        }
        socket->setProperty("httpContinued", false);
        // Dropping the answered frame leaves any pipelined bytes for the next pass. An empty
        // remainder parses as Incomplete, which ends the loop and saves the empty buffer.
        buffer.remove(0, parsed.frameSize);
        http::Request &req = parsed.request;
        req.peer = socket->peerAddress();
        req.localAddress = socket->localAddress();
        req.localPort = socket->localPort();
        // Keep-alive applies only to HTTP/1.1 without "Connection: close". HTTP/1.0 connections
        // are always closed after one reply.
        const bool keepAlive = req.version == "HTTP/1.1" && req.header("connection").toLower() != "close";
        http::Response resp = m_handler(req);
        // This is set after the handler runs, so a HEAD reply never carries a body, whatever the
        // handler returned.
        resp.headOnly = req.method == "HEAD";
        socket->write(resp.serialize(keepAlive));
        if (!keepAlive) {
            socket->disconnectFromHost();
            return;
        }
    }
}
