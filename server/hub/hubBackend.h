#pragma once

#include <QString>

#include <optional>

// The account a robot link signed on with, as the store knows it.
struct LinkAccount
{
    QString userId;
    QString nickname;
    QString scopeCode;
    QString levelCode;       // "0", "1" or "2"
    QString rightsDigits;    // permission digits, e.g. "1246"
    bool chatDenied = false; // barred from the chat room by the operator
};

// What the hub needs from the rest of the server. Calls come on the hub's
// thread (the server's one loop) and should not block for long.
class HubBackend
{
public:
    virtual ~HubBackend() = default;

    // The account when linkKey is a live session key issued to userId, else nullopt.
    virtual std::optional<LinkAccount> accountForLinkKey(const QString &userId, const QString &linkKey) = 0;
    // The client said farewell, or the operator signed the account out.
    virtual void endSession(const QString &userId, const QString &linkKey) = 0;
    // One chat line for the history.
    virtual void storeChatLine(const QString &userId, const QString &nickname, const QString &text) = 0;
};
