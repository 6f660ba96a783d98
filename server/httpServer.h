#pragma once

#include "httpMessage.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>

class QTcpSocket;
class QTimer;

// A small HTTP/1.1 server on QTcpServer: keep-alive, Content-Length bodies
// only, a header and body cap that refuses an oversized body from its header
// without reading it, and an idle timeout per connection. Handlers run on the
// server's thread and answer synchronously.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<http::Response(const http::Request &)>;

    struct Options
    {
        http::Limits limits;
        int idleTimeoutMs = 30000;
        int maxConnections = 512;
    };

    HttpServer(Options options, Handler handler, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 serverPort() const { return m_server.serverPort(); }
    void close();
    int connectionCount() const { return m_connections; }

private:
    void acceptPending();
    void serve(QTcpSocket *socket, QTimer *idle);
    void refuse(QTcpSocket *socket, int status, const QString &why);

    Options m_options;
    Handler m_handler;
    QTcpServer m_server;
    int m_connections = 0;
};
