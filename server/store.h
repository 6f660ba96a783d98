#pragma once

#include "errors.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The server's records and the one interface through which they are kept.
// Callers never see SQL, so another database can stand behind Store.

class StoreError : public AppError
{
public:
    using AppError::AppError;
};

struct Account
{
    QString userId;
    QString nickname;
    QString passwordHash; // Argon2id, encoded; never a clear password
    QString qq;
    QString mobile;
    QString saleCode;
    QString productId;
    QString orgNo;
    bool enabled = false;
    QString role = QStringLiteral("5");
    QString level = QStringLiteral("0"); // "0", "1" or "2"
    QString rights;                      // permission digits
    QString scope;
    QString expiry; // "yyyy-MM-dd HH:mm:ss", empty for none
    bool chatDenied = false;
    QDateTime created;
};

// What the robot link needs to know about a signed-in connection.
struct SessionAccount
{
    QString userId;
    QString nickname;
    QString scope;
    QString level;
    QString rights;
    bool chatDenied = false;
};

struct Session
{
    QString userId;
    QString linkKey;
    QString clientAddress; // what the client reported
    QString peerAddress;   // what the socket saw
    QDateTime started;
};

struct TradeCall
{
    qint64 id = 0;
    int status = 0; // 0 open, 1 closed
    QString openTime;
    QString kind;
    QString txCd; // "001" buy, "002" sell
    QString openPoint;
    QString stopPoint;
    QString winPoint;
    QString openReason;
    QString closeTime;
    QString closePoint;
    QString scope = QStringLiteral("*"); // "*" for every scope
    QString minLevel = QStringLiteral("0");
};

struct Notice
{
    qint64 id = 0;
    QString noticeDate;
    std::optional<QString> title; // no title: the content stands for it
    QString content;
    QString scope = QStringLiteral("*");
    QString minLevel = QStringLiteral("0");
};

struct ChatLine
{
    qint64 id = 0;
    QString userId;
    QString nickname;
    QString text;
    QDateTime time;
};

Q_DECLARE_METATYPE(TradeCall)
Q_DECLARE_METATYPE(Notice)

class Store
{
public:
    virtual ~Store() = default;

    // Accounts. addAccount is false when the user id is taken.
    virtual std::optional<Account> findAccount(const QString &userId) = 0;
    virtual bool addAccount(const Account &account) = 0;
    virtual bool updateAccount(const Account &account) = 0; // false when unknown
    virtual bool mobileTaken(const QString &mobile, const QString &exceptUserId) = 0;
    virtual QList<Account> listAccounts() = 0;
    virtual bool isEmpty() = 0;

    // Sessions: one per sign-in, identified by (user id, link key).
    virtual void startSession(const Session &session) = 0;
    virtual std::optional<SessionAccount> accountForLink(const QString &userId, const QString &linkKey) = 0;
    virtual bool endSession(const QString &userId, const QString &linkKey) = 0;
    virtual bool hasLiveSession(const QString &userId) = 0;
    virtual int endSessionsOf(const QString &userId) = 0;

    // Trade calls: open ones first (newest first), then closed ones newest first.
    virtual TradeCall addCall(const TradeCall &call) = 0;
    virtual std::optional<TradeCall> closeCall(qint64 id, const QString &closeTime,
                                               const QString &closePoint) = 0;
    virtual std::optional<TradeCall> findCall(qint64 id) = 0;
    virtual QList<TradeCall> callsFor(const QString &scope, int level, int limit) = 0;
    virtual QList<TradeCall> listCalls(int limit) = 0;

    // Announcements, newest first.
    virtual Notice addNotice(const Notice &notice) = 0;
    virtual std::optional<Notice> findNotice(qint64 id) = 0;
    virtual QList<Notice> noticesFor(const QString &scope, int level, int limit) = 0;
    virtual QList<Notice> listNotices(int limit) = 0;

    // Chat room history.
    virtual qint64 appendChatLine(const ChatLine &line) = 0;
    virtual QList<ChatLine> recentChatLines(int limit) = 0;
};
