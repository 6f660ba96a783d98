/*
 * Decides whether calls and notices are visible by scope and level, and validates scope codes. A
 * level code outside "0".."2" on either side makes an item invisible.
 */
#include "audience.h"

namespace audience {

int levelRank(const QString &levelCode)
{
    if (levelCode.size() != 1 || levelCode[0] < u'0' || levelCode[0] > u'2') return -1;
    return levelCode[0].unicode() - u'0';
}

bool mayView(const QString &accountScope, const QString &accountLevel, const QString &itemScope,
             const QString &itemMinLevel)
{
    const int rank = levelRank(accountLevel);
    const int needed = levelRank(itemMinLevel);
    // Account level "1" sees items of minLevel "0" or "1" but not "2".
    if (rank < 0 || needed < 0 || rank < needed) return false;
    return itemScope == kAllScopes || itemScope == accountScope;
}

bool isValidScope(const QString &scope)
{
    if (scope.isEmpty() || scope.size() > 32) return false;
    for (const QChar c : scope) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'_' || c == u'-';
        if (!ok) return false;
    }
    return true;
}

} // namespace audience
