#pragma once

#include "robotWire.h"

#include <QList>
#include <QString>

// Who is in the chat room, in joining order. Keyed by user id: a user who
// signs on again from a new connection stays the same member.
class ChatRoom
{
public:
    // True when the user was not yet a member.
    bool join(const QString &userId, const QString &displayName);
    // True when the user was a member.
    bool leave(const QString &userId);
    bool contains(const QString &userId) const;
    QString displayName(const QString &userId) const;
    const QList<robotwire::ChatMember> &members() const { return m_members; }

private:
    qsizetype indexOf(const QString &userId) const;

    QList<robotwire::ChatMember> m_members;
};
