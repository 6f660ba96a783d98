#pragma once

#include <QString>

// Who may see a trade call or an announcement: an item of scope "*" or of the
// account's own scope, whose minimum level the account's level reaches.
// The store's queries apply the same rule in SQL.
namespace audience {

inline const QString kAllScopes = QStringLiteral("*");

// "0" -> 0, "1" -> 1, "2" -> 2; anything else -> -1.
int levelRank(const QString &levelCode);

bool mayView(const QString &accountScope, const QString &accountLevel, const QString &itemScope,
             const QString &itemMinLevel);

// Scope codes travel inside colon-separated sign-in replies and robot-link
// lines: letters, digits, "_" and "-", 1 to 32 characters; "*" only on items.
bool isValidScope(const QString &scope);

} // namespace audience
