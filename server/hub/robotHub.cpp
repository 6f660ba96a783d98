/*
 * Runs the robot link service. A TCP listener hands raw descriptors to the hub, which wraps each
 * in a LinkIo, splits incoming bytes into lines and dispatches them by kind. A link must sign on
 * first: the backend checks its key, and m_byUser keeps one current link per user, closing an
 * older link when the same user signs on again. Chat membership is kept in m_room and delivered
 * through members' current links. Any send that would push a link's queue past the limit closes
 * that link. A sweep timer closes links that have been silent too long, and the operator methods
 * broadcast, message, kick or sign out users.
 */
#include "robotHub.h"

#include "linkIo.h"
#include "robotWire.h"

#include <QLoggingCategory>
#include <QTcpServer>

using namespace Qt::StringLiterals;
using namespace robotwire;

Q_LOGGING_CATEGORY(lcHub, "talvex.hub")

namespace {

const QString kDefaultWelcome = u"欢迎%1登录机器人喊单系统！"_s;
const QString kRefused = u"连接密钥无效，请重新登录！"_s;
const QString kReplaced = u"您的账号已在其他地方登录，本机已下线！"_s;
const QString kChatNotPermitted = u"该功能尚未授权,请联系客服代表！"_s;
const QString kJoinFirst = u"请先进入聊天室"_s;
const QString kRobotName = u"机器人"_s;
// An account may enter the chat room only when this digit is among its rights digits.
const QChar kChatRight = u'4';
// How long a closing link may take to hand over its last message.
constexpr int kCloseGraceMs = 5000;
// Bytes read from a link at a time before the hub looks at them.
constexpr qsizetype kReadChunk = 16 * 1024;

// Hands accepted descriptors to the hub instead of wrapping each in a buffered socket object.
class DescriptorServer : public QTcpServer
{
public:
    DescriptorServer(std::function<void(qintptr)> adopt, QObject *parent)
        : QTcpServer(parent), m_adopt(std::move(adopt))
    {
    }

protected:
    // Runs for each accepted descriptor. No socket object is created, so from here the hub owns
    // the descriptor.
    void incomingConnection(qintptr fd) override { m_adopt(fd); }

private:
    std::function<void(qintptr)> m_adopt;
};

} // namespace

// m_links owns each link, keyed by descriptor. pending holds bytes that do not yet form a complete
// line, and account stays empty until sign-on succeeds.
struct RobotHub::Link
{
    qintptr fd = -1;
    std::unique_ptr<LinkIo> io;
    QByteArray pending;
    std::optional<LinkAccount> account;
    QString linkKey;
    qint64 lastHeard = 0;
};

RobotHub::RobotHub(HubBackend &backend, QObject *parent)
    : QObject(parent), m_backend(backend),
      m_server(new DescriptorServer([this](qintptr fd) { adopt(fd); }, this)), m_welcome(kDefaultWelcome)
{
    m_clock.start();
    connect(&m_sweep, &QTimer::timeout, this, &RobotHub::sweepSilentLinks);
    // This also sets the sweep interval. With five minutes the interval comes out at 10 s, as the
    // clamp in setSilenceLimit shows.
    setSilenceLimit(std::chrono::minutes(5));
}

RobotHub::~RobotHub()
{
    close();
}

bool RobotHub::listen(const QHostAddress &address, quint16 port)
{
    m_server->setListenBacklogSize(1024);
    if (!m_server->listen(address, port)) return false;
    // Sweeping starts only after listening has succeeded.
    m_sweep.start();
    log(u"robot link listening on %1:%2"_s.arg(address.toString()).arg(serverPort()));
    return true;
}

QString RobotHub::errorString() const
{
    return m_server->errorString();
}

quint16 RobotHub::serverPort() const
{
    return m_server->serverPort();
}

void RobotHub::close()
{
    m_server->close();
    m_sweep.stop();
    // closeLink erases the link from m_links, so taking begin() each time empties the map.
    while (!m_links.empty())
        closeLink(m_links.begin()->second.get(), u"hub closing"_s);
}

void RobotHub::setLogSink(LogSink sink)
{
    m_log = std::move(sink);
}

void RobotHub::log(const QString &text) const
{
    if (m_log)
        m_log(text);
    else
        qCInfo(lcHub).noquote() << text;
}

void RobotHub::setSilenceLimit(std::chrono::milliseconds limit)
{
    m_silenceLimitMs = limit.count();
    // Look often enough that a silent link outlives the limit by a tenth at most.
    m_sweep.setInterval(static_cast<int>(std::clamp<qint64>(m_silenceLimitMs / 10, 5, 10000)));
}

void RobotHub::adopt(qintptr fd)
{
    auto link = std::make_unique<Link>();
    link->fd = fd;
    // The callback captures the descriptor, not the Link pointer, so readFrom can detect a link
    // that is already gone.
    link->io = std::make_unique<LinkIo>(fd, this, [this, fd] { readFrom(fd); });
    link->lastHeard = m_clock.elapsed();
    m_links.emplace(fd, std::move(link));
}

void RobotHub::readFrom(qintptr fd)
{
    const auto it = m_links.find(fd);
    if (it == m_links.end()) return;
    Link *link = it->second.get();
    // Each readiness signal reads at most kReadChunk bytes. If more data remains, the notifier
    // fires again.
    const LinkIo::Read got = link->io->readSome(&link->pending, kReadChunk);
    if (got == LinkIo::Read::Nothing) return;
    if (got != LinkIo::Read::Data) {
        closeLink(link, got == LinkIo::Read::End ? u"closed by the client"_s : u"connection error"_s);
        return;
    }
    // Any data, even part of a line, counts as hearing from the link.
    link->lastHeard = m_clock.elapsed();
    qsizetype offset = 0;
    for (;;) {
        // Lines are taken from offset onward, and the buffer is compacted once after the loop
        // rather than after each line.
        const LineFrame line = takeLine(QByteArrayView(link->pending).sliced(offset));
        if (line.status == Frame::Incomplete) break;
        if (line.status == Frame::Bad) {
            closeLink(link, line.error);
            return;
        }
        offset += line.size;
        // False means the link and its pending buffer have been freed, so nothing of the link may
        // be touched after this.
        if (!handleLine(link, line.text)) return;
    }
    if (offset == link->pending.size())
        link->pending = QByteArray(); // drop the capacity too
    else
        link->pending.remove(0, offset);
}

// False when the link was closed.
bool RobotHub::handleLine(Link *link, const QString &text)
{
    const qintptr fd = link->fd; // the link may be closed while the line is handled
    QString error;
    const std::optional<ClientLine> line = parseClientLine(text, &error);
    if (!line) {
        closeLink(link, error);
        return false;
    }
    // Any line other than sign-on that arrives before the account is known closes the link.
    if (!link->account && line->kind != ClientKind::SignOn) {
        closeLink(link, u"line before sign-on"_s);
        return false;
    }
    switch (line->kind) {
    case ClientKind::SignOn:
        return handleSignOn(link, *line);
    case ClientKind::Heartbeat:
        if (send(link, frame(heartbeatMessage()))) return true;
        closeLink(link, u"stalled output"_s);
        return false;
    case ClientKind::ChatJoin:
        handleChatJoin(link, true);
        // Joining can close this link, or other links, for stalled output, so the link's survival
        // is checked by descriptor in m_links.
        return m_links.count(fd) > 0;
    case ClientKind::ChatPub:
        handleChatPub(link, line->text);
        return m_links.count(fd) > 0;
    case ClientKind::Bye:
        handleBye(link, *line);
        return false;
    }
    return true;
}

bool RobotHub::handleSignOn(Link *link, const ClientLine &line)
{
    // Signing on again on the same link is allowed only for the same user, and the key is checked
    // again.
    if (link->account && link->account->userId != line.userId) {
        closeLink(link, u"sign-on for a second account on one link"_s);
        return false;
    }
    const std::optional<LinkAccount> account = m_backend.accountForLinkKey(line.userId, line.linkKey);
    if (!account) {
        closeLink(link, u"sign-on refused for user %1"_s.arg(line.userId.left(64)), frame(kRefused));
        return false;
    }
    const QString userId = account->userId;
    // older is this same link when a user signs on again on it; that case closes nothing.
    Link *older = m_byUser.value(userId);
    // Registered first, so that closing the older link leaves the chat membership to this one.
    m_byUser.insert(userId, link);
    if (older && older != link)
        closeLink(older, u"replaced by a new sign-on"_s, frame(kickUserMessage(kReplaced)));
    link->account = account;
    link->linkKey = line.linkKey;
    log(u"%1 signed on"_s.arg(peerText(link)));
    // The welcome template's %1 becomes the nickname, or the user id when the nickname is empty.
    if (!send(link, frame(signOnOkMessage(m_welcome.arg(displayName(*account)))))) {
        closeLink(link, u"stalled output"_s);
        return false;
    }
    Q_EMIT signedOn(userId);
    const qintptr fd = link->fd;
    // The room is rejoined only when the sign-on line has both chatForm and rejoinChat set.
    if (line.chatForm && line.rejoinChat)
        handleChatJoin(link, false);
    else
        m_room.leave(userId); // the client no longer counts itself in the room
    return m_links.count(fd) > 0;
}

// asked: the user pressed the join button (a re-join on sign-on is silent when refused).
void RobotHub::handleChatJoin(Link *link, bool asked)
{
    const LinkAccount &account = *link->account;
    if (!account.rightsDigits.contains(kChatRight) || account.chatDenied) {
        if (asked && !send(link, frame(kChatNotPermitted))) closeLink(link, u"stalled output"_s);
        return;
    }
    const QString name = displayName(account);
    // For a repeat join, the notice goes only to this link, not to the whole room.
    const bool isNew = m_room.join(account.userId, name);
    // The member list in the notice already includes the user who just joined.
    const QByteArray notice = frame(chatAddMessage(name, m_room.members()));
    // The others already list a member who comes back on a new connection.
    deliver(notice, isNew ? roomLinks() : QList<Link *>{link});
    Q_EMIT chatJoined(account.userId);
}

void RobotHub::handleChatPub(Link *link, const QString &text)
{
    const LinkAccount &account = *link->account;
    if (!m_room.contains(account.userId)) {
        if (!send(link, frame(kJoinFirst))) closeLink(link, u"stalled output"_s);
        return;
    }
    // A line that is only whitespace is dropped without being stored.
    if (text.trimmed().isEmpty()) return;
    // The sender is the link's account, whatever the line claims.
    const QString name = displayName(account);
    m_backend.storeChatLine(account.userId, name, text);
    // The sender does not get its own line back.
    deliver(frame(chatPubMessage(account.userId, name, text)), roomLinks(link));
}

void RobotHub::handleBye(Link *link, const ClientLine &line)
{
    // The backend session ends only when the farewell names this link's own user and key. Either
    // way, the link is closed.
    if (line.userId == link->account->userId && line.linkKey == link->linkKey) {
        m_backend.endSession(link->account->userId, link->linkKey);
        closeLink(link, u"farewell"_s);
    } else {
        closeLink(link, u"farewell naming another session"_s);
    }
}

// False when the link's unsent output has grown past the limit.
bool RobotHub::send(Link *link, const QByteArray &bytes)
{
    return link->io->write(bytes, m_maxPendingOutput);
}

int RobotHub::deliver(const QByteArray &bytes, const QList<Link *> &targets)
{
    QList<Link *> stalled;
    for (Link *link : targets) {
        // Stalled links are closed only after every target has been written, so the loop never
        // uses a Link that closing has freed.
        if (!send(link, bytes)) stalled << link;
    }
    for (Link *link : stalled)
        closeLink(link, u"stalled output"_s);
    // Returns how many targets accepted the bytes.
    return static_cast<int>(targets.size() - stalled.size());
}

QList<RobotHub::Link *> RobotHub::roomLinks(const Link *except) const
{
    QList<Link *> links;
    for (const ChatMember &member : m_room.members()) {
        // Members with no current link are skipped.
        Link *link = m_byUser.value(member.userId);
        if (link && link != except) links << link;
    }
    return links;
}

void RobotHub::closeLink(Link *link, const QString &reason, const QByteArray &lastWords)
{
    const QString userId = link->account ? link->account->userId : QString();
    // Only a user's current link clears the user mapping and the room membership. Closing a
    // replaced older link leaves both to the new link.
    if (!userId.isEmpty() && m_byUser.value(userId) == link) {
        m_byUser.remove(userId);
        m_room.leave(userId); // there is no leave message; the next join refreshes the lists
    }
    log(u"%1 closed: %2"_s.arg(peerText(link), reason));
    // The Link is moved out of the map before it is erased. It is freed when gone goes out of
    // scope at the end of this method.
    std::unique_ptr<Link> gone = std::move(m_links.at(link->fd));
    m_links.erase(link->fd);
    // Without last words the descriptor closes at once. With them, closeGracefully takes over the
    // descriptor and the hub forgets it.
    if (lastWords.isEmpty())
        gone->io.reset();
    else
        LinkIo::closeGracefully(gone->io.release(), lastWords, this, kCloseGraceMs);
    Q_EMIT linkClosed(userId, reason);
}

void RobotHub::sweepSilentLinks()
{
    const qint64 now = m_clock.elapsed();
    QList<Link *> silent;
    for (const auto &[fd, link] : m_links) {
        if (now - link->lastHeard > m_silenceLimitMs) silent << link.get();
    }
    // Links are collected first because closeLink erases entries from m_links, which the loop
    // above iterates.
    for (Link *link : silent)
        closeLink(link, u"silent for more than %1 s"_s.arg(m_silenceLimitMs / 1000.0));
}

QString RobotHub::displayName(const LinkAccount &account) const
{
    return account.nickname.isEmpty() ? account.userId : account.nickname;
}

QString RobotHub::peerText(const Link *link)
{
    const QString who = link->account ? link->account->userId : u"-"_s;
    return u"robot link %1 (%2)"_s.arg(link->io->peerText(), who);
}

// ---- Operator actions ----

int RobotHub::broadcast(const QString &code, const QString &title, const QString &message,
                        const AccountFilter &admit)
{
    QElapsedTimer took;
    took.start();
    QList<Link *> targets;
    // Every link in m_byUser has signed on, so account is always set here. An empty filter admits
    // every signed-on link.
    for (Link *link : std::as_const(m_byUser)) {
        if (!admit || admit(*link->account)) targets << link;
    }
    const int sent = deliver(frame(broadcastMessage(code, title, message)), targets);
    log(u"broadcast %1 \"%2\" to %3 links in %4 ms"_s.arg(code, title.left(40))
            .arg(sent)
            .arg(static_cast<double>(took.nsecsElapsed()) / 1e6, 0, 'f', 1));
    return sent;
}

int RobotHub::sendPlain(const QString &userId, const QString &text)
{
    QString line = text;
    // Line breaks become spaces, so the text goes out as one line.
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    // Text that startsWithMessageWord matches is refused with -1, and nothing is sent.
    if (startsWithMessageWord(line)) return -1;
    QList<Link *> targets;
    // An empty user id sends to every signed-on link. An unknown user id leaves no targets, so the
    // result is 0.
    if (userId.isEmpty())
        targets = m_byUser.values();
    else if (Link *link = m_byUser.value(userId))
        targets << link;
    return deliver(frame(line), targets);
}

int RobotHub::chatAdmin(const QString &text, const QString &senderId, const QString &nickname)
{
    const QString sender = senderId.isEmpty() ? QString::fromUtf16(kAdminSender) : senderId;
    const QString name = nickname.isEmpty() ? kRobotName : nickname;
    m_backend.storeChatLine(sender, name, text);
    return deliver(frame(chatAdmMessage(sender, name, text)), roomLinks());
}

int RobotHub::kickFromChat(const QString &userId)
{
    if (!m_room.contains(userId)) return 0;
    const QString name = m_room.displayName(userId);
    // Targets are gathered before the user is removed, so the kicked user still gets the notice.
    // The notice's member list no longer names that user.
    const QList<Link *> targets = roomLinks(); // the removed user hears it too
    m_room.leave(userId);
    log(u"%1 removed from the chat room"_s.arg(userId));
    return deliver(frame(chatKickMessage(name, m_room.members())), targets);
}

int RobotHub::forceSignOut(const QString &userId, const QString &message)
{
    Link *link = m_byUser.value(userId);
    if (!link) return 0;
    // The backend session ends before the link closes. The user gets the message as the link's
    // last words.
    m_backend.endSession(userId, link->linkKey);
    closeLink(link, u"signed out by the operator"_s, frame(kickUserMessage(message)));
    return 1;
}
