#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QTcpSocket>

// A robot-link client for tests: sends lines, waits for whole messages while
// the event loop (and so the hub in the same thread) keeps running.
class HubTestClient
{
public:
    bool connectTo(quint16 port, int timeoutMs = 5000);
    void sendLine(const QString &line);
    void sendRaw(const QByteArray &bytes);
    // Next message without its CR LF; a null string when none came in time.
    QString next(int timeoutMs = 5000);
    // True when the hub closed the connection in time.
    bool waitClosed(int timeoutMs = 5000);
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Sends a heartbeat and returns the next message: "hbs" proves nothing else was queued before it.
    QString nextAfterHeartbeat();

private:
    void waitForEvent(const QDeadlineTimer &deadline);

    QTcpSocket m_socket;
    QByteArray m_buffer;
};
