#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QThread>

#include <functional>

class QTcpServer;

// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) running on its own
// thread, so that code under test may block its caller's thread on a request.
// It records every request and answers through a handler.
class FakeHttpServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray contentType = "text/xml; charset=utf-8";
        QByteArray body;
        bool dropConnection = false; // close without answering
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeHttpServer(Handler handler);
    ~FakeHttpServer();

    quint16 port() const { return m_port; }
    QString baseUrl() const;
    QList<Request> requests() const;
    void setHandler(Handler handler);

private:
    Response handle(const Request &r);
    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    Handler m_handler;
    QList<Request> m_requests;
};
