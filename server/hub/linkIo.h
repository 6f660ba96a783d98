#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;
class QSocketNotifier;

// Non-blocking I/O on one accepted TCP connection, watched by the event loop.
// The hub holds thousands of idle links, so a link is a descriptor, one read
// notifier and a write queue that exists only while the peer is behind.
class LinkIo
{
public:
    enum class Read { Data, Nothing, End, Error };

    LinkIo(qintptr fd, QObject *context, const std::function<void()> &onReadable);
    ~LinkIo(); // closes the connection at once
    LinkIo(const LinkIo &) = delete;
    LinkIo &operator=(const LinkIo &) = delete;

    // Appends at most maxBytes of what has arrived.
    Read readSome(QByteArray *into, qsizetype maxBytes);
    // Sends now, queueing what the socket does not take. False when the socket
    // failed or the queue would grow past maxQueued.
    bool write(const QByteArray &bytes, qint64 maxQueued);

    qint64 queuedBytes() const { return m_out.size(); }
    QString peerText() const;

    // Sends lastWords after what is queued (as far as the socket takes it), ends
    // the sending side and lets the peer read it all before the descriptor is
    // closed: when the peer closes, or after graceMs.
    static void closeGracefully(LinkIo *io, const QByteArray &lastWords, QObject *context, int graceMs);

private:
    // One non-blocking send: bytes sent, or -1 when the socket failed.
    qint64 sendNow(const QByteArray &bytes) const;
    // Queues what sendNow() did not send.
    bool finishWrite(const QByteArray &bytes, qint64 sent, qint64 maxQueued);
    void flush();
    qintptr release();

    qintptr m_fd;
    QObject *m_context;
    QSocketNotifier *m_read = nullptr;
    QSocketNotifier *m_write = nullptr;
    QByteArray m_out;
};
