#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The robot link's wire forms, written once for both ends: line framing, the
// lines a client sends and the messages the hub sends. GBK on the wire; every
// line is decoded before it is split, so a GBK trail byte can never be taken
// for "|", "@", "~" or "[".
namespace robotwire {

// Longest line either end accepts, without its CR LF.
inline constexpr qsizetype kMaxLineBytes = 64 * 1024;

enum class Frame { Complete, Incomplete, Bad };

struct LineFrame
{
    Frame status = Frame::Incomplete;
    QString text;       // the decoded line without its end (Complete)
    qsizetype size = 0; // bytes the frame took, line end included (Complete)
    QString error;      // why the bytes cannot be a line (Bad)
};

// Cuts the first line off the bytes received so far. A line ends in LF; a CR
// right before it belongs to the end. Bad: longer than maxBytes, not GBK, or
// control characters (binary data).
LineFrame takeLine(QByteArrayView buffer, qsizetype maxBytes = kMaxLineBytes);

// One message as it goes on the wire: GBK bytes + CR LF.
QByteArray frame(const QString &text);

// ---- Lines a client sends ----

enum class ClientKind { SignOn, Heartbeat, ChatJoin, ChatPub, Bye };

struct ClientLine
{
    ClientKind kind = ClientKind::Heartbeat;
    QString linkKey;
    QString userId;
    QString nickname;
    QString scopeCode;
    QString text;            // chat message
    bool chatForm = false;   // "rebot2:" sign-on carrying the nickname
    bool rejoinChat = false; // "rebot2:" with "@t": the client was in the chat room
};

// Parses one decoded line; nullopt with *error set for an unknown or malformed line.
std::optional<ClientLine> parseClientLine(const QString &line, QString *error = nullptr);

QString signOnLine(const QString &linkKey, const QString &userId, const QString &scopeCode);
QString chatSignOnLine(const QString &linkKey, const QString &userId, const QString &nickname, bool joined,
                       const QString &scopeCode);
QString heartbeatLine();
QString chatJoinLine(const QString &userId, const QString &nickname, const QString &scopeCode);
QString chatPubLine(const QString &userId, const QString &nickname, const QString &scopeCode,
                    const QString &text);
QString byeLine(const QString &linkKey, const QString &userId);

// ---- Messages the hub sends ----

struct ChatMember
{
    QString displayName;
    QString userId;
};

// Notice codes of the "broadcast:" message.
inline constexpr char16_t kNoticeCode[] = u"NT";
inline constexpr char16_t kCallOpenedCode[] = u"TC";
inline constexpr char16_t kCallClosedCode[] = u"TO";
// Sender id that clients show as the robot in administration lines.
inline constexpr char16_t kAdminSender[] = u"Admin";

QString heartbeatMessage();
QString signOnOkMessage(const QString &welcome);
// Title and message are cleaned: "~" in the title (it would end the title early)
// becomes a full-width tilde, line breaks in the message become "|".
QString broadcastMessage(const QString &code, const QString &title, const QString &message);
QString kickUserMessage(const QString &text);
QString chatAddMessage(const QString &name, const QList<ChatMember> &members);
QString chatKickMessage(const QString &name, const QList<ChatMember> &members);
QString chatPubMessage(const QString &senderId, const QString &nickname, const QString &text);
QString chatAdmMessage(const QString &senderId, const QString &nickname, const QString &text);
// "~"-separated entries, each display name + "[" + user id + "]".
QString memberList(const QList<ChatMember> &members);

// True when a plain message would be taken for another message by a client,
// because it starts with one of the message words.
bool startsWithMessageWord(const QString &text);

enum class ServerKind {
    Heartbeat,
    ChatAdd,
    ChatPub,
    ChatAdm,
    SignOnOk,
    KickUser,
    ChatKick,
    Broadcast,
    Plain
};

struct ServerMessage
{
    ServerKind kind = ServerKind::Plain;
    QString code;          // Broadcast
    QString title;         // Broadcast
    QString body;          // Broadcast ("|" kept), KickUser, ChatPub/ChatAdm text, Plain/SignOnOk whole text
    QString name;          // ChatAdd/ChatKick
    QStringList listNames; // ChatAdd/ChatKick: display names of the member list
    QString senderId;      // ChatPub/ChatAdm
    QString nickname;      // ChatPub/ChatAdm
};

// Classifies one received message by its first characters, the way a client does.
ServerMessage classifyServerText(const QString &text);

} // namespace robotwire
