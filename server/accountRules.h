#pragma once

#include <QString>

// Checks on account values, done again on the server whatever the client
// checked. User ids and nicknames travel inside colon-separated sign-in
// replies and "|", "@", "~"-separated robot-link lines, so those characters
// are refused too.
namespace rules {

// Bytes of the GBK form that are not blanks or control characters.
qsizetype txtLength(const QString &text);
// Representable in GBK, no control characters.
bool isCleanGbk(const QString &text);

// Each returns an empty text when the value is acceptable, else why not.
QString checkUserId(const QString &userId);     // trimmed, 6..16
QString checkNickname(const QString &nickname); // trimmed, at most 30, may be empty
QString checkPassword(const QString &password); // trimmed 6..64 bytes
QString checkQq(const QString &qq);             // not empty, at most 15 bytes
QString checkMobile(const QString &mobile);     // at most 11 bytes, may be empty
QString checkLevel(const QString &level);       // "0", "1" or "2"
QString checkRights(const QString &rights);     // digits only, at most 16
QString checkScope(const QString &scope);       // see audience::isValidScope
QString checkShortText(const QString &value, const QString &what, qsizetype maxBytes); // no ":" either

} // namespace rules
