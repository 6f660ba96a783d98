/*
 * Keeps chat members in joining order and finds them by a linear scan of user ids.
 */
#include "chatRoom.h"

bool ChatRoom::join(const QString &userId, const QString &displayName)
{
    const qsizetype at = indexOf(userId);
    // A repeat join keeps the member's place in the list and updates only the display name.
    if (at >= 0) {
        m_members[at].displayName = displayName;
        return false;
    }
    m_members.append({displayName, userId});
    return true;
}

bool ChatRoom::leave(const QString &userId)
{
    const qsizetype at = indexOf(userId);
    if (at < 0) return false;
    m_members.removeAt(at);
    return true;
}

bool ChatRoom::contains(const QString &userId) const
{
    return indexOf(userId) >= 0;
}

QString ChatRoom::displayName(const QString &userId) const
{
    const qsizetype at = indexOf(userId);
    // Returns an empty string for a user who is not a member.
    return at < 0 ? QString() : m_members[at].displayName;
}

qsizetype ChatRoom::indexOf(const QString &userId) const
{
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (m_members[i].userId == userId) return i;
    }
    return -1;
}
