/*
 * Wraps a raw non-blocking socket descriptor in a read notifier and a write queue. The notifier
 * calls back into the hub, and the queue is used only while the kernel does not take all the
 * output. write() tries a direct send first and queues the rest, then enables a write notifier
 * that drives flush() until the queue drains. Destroying a LinkIo closes the descriptor at once.
 * closeGracefully instead takes over the descriptor, sends the remaining bytes once, half-closes
 * the socket and drains input until the peer closes or a timer fires.
 */
#include "linkIo.h"

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Notifiers are dropped with deleteLater: one may be in the middle of signalling.
void dropNotifier(QSocketNotifier *&notifier)
{
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

// The descriptor is made non-blocking, so reads and sends made from notifier callbacks never stall
// the event loop.
LinkIo::LinkIo(qintptr fd, QObject *context, const std::function<void()> &onReadable)
    : m_fd(fd), m_context(context)
{
    ::fcntl(static_cast<int>(fd), F_SETFL, ::fcntl(static_cast<int>(fd), F_GETFL) | O_NONBLOCK);
    m_read = new QSocketNotifier(fd, QSocketNotifier::Read, context);
    QObject::connect(m_read, &QSocketNotifier::activated, context, onReadable);
}

LinkIo::~LinkIo()
{
    // When closeGracefully has already taken the descriptor, release() returns -1 here and the
    // destructor closes nothing.
    const qintptr fd = release();
    if (fd >= 0) ::close(static_cast<int>(fd));
}

qintptr LinkIo::release()
{
    dropNotifier(m_read);
    dropNotifier(m_write);
    const qintptr fd = m_fd;
    m_fd = -1;
    return fd;
}

LinkIo::Read LinkIo::readSome(QByteArray *into, qsizetype maxBytes)
{
    // Through a shared scratch buffer: an idle link keeps no read buffer of its own.
    static thread_local QByteArray scratch;
    // The scratch buffer grows to the largest maxBytes seen and never shrinks.
    if (scratch.size() < maxBytes) scratch.resize(maxBytes);
    const ssize_t n = ::read(static_cast<int>(m_fd), scratch.data(), static_cast<size_t>(maxBytes));
    if (n > 0) {
        into->append(scratch.constData(), n);
        return Read::Data;
    }
    if (n == 0) return Read::End;
    // End means only that the peer closed its side. EAGAIN, EWOULDBLOCK and EINTR mean nothing to
    // read right now, and any other failure is Error.
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? Read::Nothing : Read::Error;
}

bool LinkIo::write(const QByteArray &bytes, qint64 maxQueued)
{
    // While bytes are queued, new bytes go behind them so the output keeps its order. The cap
    // counts the whole queue, not just the new bytes.
    if (!m_out.isEmpty()) {
        if (m_out.size() + bytes.size() > maxQueued) return false;
        m_out.append(bytes);
        return true;
    }
    return finishWrite(bytes, sendNow(bytes), maxQueued);
}

qint64 LinkIo::sendNow(const QByteArray &bytes) const
{
    const ssize_t n =
        ::send(static_cast<int>(m_fd), bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
    if (n >= 0) return n;
    // A would-block result counts as zero bytes sent, so finishWrite queues the whole message.
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

bool LinkIo::finishWrite(const QByteArray &bytes, qint64 sent, qint64 maxQueued)
{
    if (sent < 0) return false;
    if (sent == bytes.size()) return true;
    // Example: 100 bytes with 30 sent queue the remaining 70. They are refused only when 70
    // exceeds maxQueued.
    if (bytes.size() - sent > maxQueued) return false;
    m_out = bytes.mid(sent);
    // The write notifier is created the first time it is needed and then kept. It is only disabled
    // once the queue is empty.
    if (!m_write) {
        m_write = new QSocketNotifier(m_fd, QSocketNotifier::Write, m_context);
        QObject::connect(m_write, &QSocketNotifier::activated, m_context, [this] { flush(); });
    }
    m_write->setEnabled(true);
    return true;
}

void LinkIo::flush()
{
    while (!m_out.isEmpty()) {
        const ssize_t n = ::send(static_cast<int>(m_fd), m_out.constData(), static_cast<size_t>(m_out.size()),
                                 MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                m_out.clear(); // the peer is gone; the read side reports it
            break;
        }
        m_out.remove(0, n);
    }
    if (m_out.isEmpty() && m_write) m_write->setEnabled(false);
}

QString LinkIo::peerText() const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(static_cast<int>(m_fd), reinterpret_cast<sockaddr *>(&addr), &len) != 0) return u"?"_s;
    QHostAddress host(reinterpret_cast<sockaddr *>(&addr));
    const quint16 port = addr.ss_family == AF_INET6
                             ? ntohs(reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port)
                             : ntohs(reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
    return u"%1:%2"_s.arg(host.toString()).arg(port);
}

void LinkIo::closeGracefully(LinkIo *io, const QByteArray &lastWords, QObject *context, int graceMs)
{
    // Queued output goes out before the last words, so the peer gets everything in order.
    QByteArray rest = io->m_out + lastWords;
    const int fd = static_cast<int>(io->release());
    delete io;
    // One try: a peer that does not read loses the rest, it cannot hold the hub.
    if (!rest.isEmpty()) (void)::send(fd, rest.constData(), static_cast<size_t>(rest.size()), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // Closing with unread input would reset the connection and could discard
    // the last words at the peer, so read and drop until the peer closes.
    auto *drain = new QSocketNotifier(fd, QSocketNotifier::Read, context);
    const auto finish = [drain, fd] {
        // Both the read callback and the grace timer can call finish. The disabled notifier makes
        // a second call return early, and the timer, tied to the notifier, is dropped once the
        // notifier is deleted.
        if (!drain->isEnabled()) return;
        drain->setEnabled(false);
        drain->deleteLater();
        ::close(fd);
    };
    QObject::connect(drain, &QSocketNotifier::activated, context, [fd, finish] {
        char sink[4096];
        const ssize_t n = ::read(fd, sink, sizeof sink);
        // A read of zero means the peer has closed, and a real error ends the wait too. All bytes
        // read here are discarded.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) finish();
    });
    QTimer::singleShot(graceMs, drain, finish);
}
