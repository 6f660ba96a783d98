#pragma once

#include "chatRoom.h"
#include "hubBackend.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>

class LinkIo;
class QTcpServer;

// The robot-link hub: keeps one live link per signed-on account, answers
// heartbeats, relays the chat room and pushes the operator's messages. Runs on
// the thread it lives on, event-driven; one faulty client only loses its own link.
class RobotHub : public QObject
{
    Q_OBJECT
public:
    using AccountFilter = std::function<bool(const LinkAccount &)>;
    using LogSink = std::function<void(const QString &)>;

    explicit RobotHub(HubBackend &backend, QObject *parent = nullptr);
    ~RobotHub() override;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    quint16 serverPort() const;
    void close();

    // A link that sends nothing for this long is closed (default 5 minutes).
    void setSilenceLimit(std::chrono::milliseconds limit);
    // A link whose unsent output grows beyond this is closed as stalled (default 1 MiB).
    void setMaxPendingOutput(qint64 bytes) { m_maxPendingOutput = bytes; }
    // "%1" stands for the account's display name.
    void setWelcomeText(const QString &text) { m_welcome = text; }
    // Where the hub's one-line events go (default: the "talvex.hub" logging category).
    void setLogSink(LogSink sink);

    // ---- Operator actions; each returns how many links got the message. ----

    // "broadcast:" + code + title + "~" + message to every signed-on account the filter admits.
    int broadcast(const QString &code, const QString &title, const QString &message,
                  const AccountFilter &admit);
    // A plain message to one user, or to everyone when userId is empty. -1 when the
    // text starts with a message word (a client would take it for another message).
    int sendPlain(const QString &userId, const QString &text);
    // An administration line to everyone in the chat room, kept in the history.
    int chatAdmin(const QString &text, const QString &senderId = {}, const QString &nickname = {});
    // Removes the user from the chat room and tells the room (the user included).
    int kickFromChat(const QString &userId);
    // "kickuserid" + message to the user's link, which is then closed and its session ended.
    int forceSignOut(const QString &userId, const QString &message);

    int linkCount() const { return static_cast<int>(m_links.size()); }
    int signedOnCount() const { return static_cast<int>(m_byUser.size()); }
    bool isSignedOn(const QString &userId) const { return m_byUser.contains(userId); }
    const ChatRoom &chatRoom() const { return m_room; }

Q_SIGNALS:
    void signedOn(const QString &userId);
    void linkClosed(const QString &userId, const QString &reason);
    void chatJoined(const QString &userId);

private:
    struct Link;

    void adopt(qintptr fd);
    void readFrom(qintptr fd);
    bool handleLine(Link *link, const QString &line);
    bool handleSignOn(Link *link, const robotwire::ClientLine &line);
    void handleChatJoin(Link *link, bool asked);
    void handleChatPub(Link *link, const QString &text);
    void handleBye(Link *link, const robotwire::ClientLine &line);
    bool send(Link *link, const QByteArray &bytes);
    int deliver(const QByteArray &bytes, const QList<Link *> &targets);
    QList<Link *> roomLinks(const Link *except = nullptr) const;
    void closeLink(Link *link, const QString &reason, const QByteArray &lastWords = {});
    void sweepSilentLinks();
    QString displayName(const LinkAccount &account) const;
    static QString peerText(const Link *link);
    void log(const QString &text) const;

    HubBackend &m_backend;
    QTcpServer *m_server = nullptr;
    QTimer m_sweep;
    QElapsedTimer m_clock;
    qint64 m_silenceLimitMs = 5 * 60 * 1000;
    qint64 m_maxPendingOutput = 1024 * 1024;
    QString m_welcome;
    LogSink m_log;
    std::unordered_map<qintptr, std::unique_ptr<Link>> m_links;
    QHash<QString, Link *> m_byUser;
    ChatRoom m_room;
};
