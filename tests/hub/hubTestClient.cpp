/*
 * Drives a test's TCP link to the hub from the test thread. connectTo and waitClosed wait on
 * socket signals. next pulls framed lines out of m_buffer and runs a nested event loop between
 * reads, so the hub in the same thread keeps serving. Bytes after a returned message stay buffered
 * for the next call.
 */
#include "hubTestClient.h"

#include "robotWire.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTimer>

bool HubTestClient::connectTo(quint16 port, int timeoutMs)
{
    QSignalSpy connected(&m_socket, &QTcpSocket::connected);
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return connected.wait(timeoutMs);
}

void HubTestClient::sendLine(const QString &line)
{
    sendRaw(robotwire::frame(line));
}

void HubTestClient::sendRaw(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

// Runs the event loop until data arrives, the link closes or the deadline passes.
void HubTestClient::waitForEvent(const QDeadlineTimer &deadline)
{
    QEventLoop loop;
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(&m_socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    // The timer is clamped to at least 1 ms so that a deadline with no time left, which reports 0,
    // still quits the loop promptly.
    QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
    loop.exec();
}

QString HubTestClient::next(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_buffer.append(m_socket.readAll());
        const robotwire::LineFrame line = robotwire::takeLine(m_buffer);
        if (line.status == robotwire::Frame::Complete) {
            // Every hub message ends in CR LF.
            if (m_buffer.at(line.size - 2) != '\r') return {};
            m_buffer.remove(0, line.size);
            return line.text;
        }
        // A malformed frame, an expired deadline or a closed link each end the wait with a null
        // string. Data already buffered is always checked first.
        if (line.status == robotwire::Frame::Bad || deadline.hasExpired() ||
            m_socket.state() != QAbstractSocket::ConnectedState)
            return {};
        waitForEvent(deadline);
    }
}

bool HubTestClient::waitClosed(int timeoutMs)
{
    // A socket that is already closed counts as success without waiting.
    if (m_socket.state() == QAbstractSocket::UnconnectedState) return true;
    QSignalSpy closed(&m_socket, &QTcpSocket::disconnected);
    // The state check also accepts a close that the spy did not see as disconnected within the
    // timeout.
    return closed.wait(timeoutMs) || m_socket.state() == QAbstractSocket::UnconnectedState;
}

QString HubTestClient::nextAfterHeartbeat()
{
    sendLine(robotwire::heartbeatLine());
    return next();
}
