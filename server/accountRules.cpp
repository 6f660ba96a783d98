/*
 * Validates account fields on the server; each check returns an empty text on success or a reason.
 * Most checks rest on two measures of the GBK form, txtLength and byteLength. They also use
 * hasSeparator, which refuses the characters used as field separators.
 */
#include "accountRules.h"

#include "audience.h"
#include "gbk.h"

namespace rules {
namespace {

const QString kSeparators = QStringLiteral(":|@~[");

bool hasSeparator(const QString &text)
{
    for (const QChar c : kSeparators)
        if (text.contains(c)) return true;
    return false;
}

} // namespace

bool isCleanGbk(const QString &text)
{
    // C0 controls and DEL are refused first. The text must then survive a GBK encode and strict
    // decode unchanged, so a character without a GBK form fails.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    QString back;
    return gbk::tryDecode(gbk::encode(text), &back) && back == text;
}

qsizetype txtLength(const QString &text)
{
    qsizetype n = 0;
    // Counts bytes, not characters, and skips spaces: "ab cd" gives 4. Each double-byte character
    // gives 2, because both of its bytes are above 0x20.
    for (const char b : gbk::encode(text))
        if (static_cast<unsigned char>(b) > 0x20) ++n;
    return n;
}

QString checkUserId(const QString &userId)
{
    const QString t = userId.trimmed();
    if (t.isEmpty()) return QStringLiteral("the user id is empty");
    if (!isCleanGbk(t) || hasSeparator(t))
        return QStringLiteral("the user id holds a character that is not allowed");
    const qsizetype n = txtLength(t);
    // Spaces inside the id do not count toward 6..16, so the 32-byte cap is what bounds them.
    if (n < 6 || n > 16 || gbk::byteLength(t) > 32)
        return QStringLiteral("the user id must be 6 to 16 characters long");
    return {};
}

QString checkNickname(const QString &nickname)
{
    const QString t = nickname.trimmed();
    // An empty nickname passes, since it encodes and decodes to itself.
    if (!isCleanGbk(t) || hasSeparator(t))
        return QStringLiteral("the nickname holds a character that is not allowed");
    if (txtLength(t) > 30 || gbk::byteLength(t) > 60)
        return QStringLiteral("the nickname is longer than 30 characters");
    return {};
}

QString checkPassword(const QString &password)
{
    const QString t = password.trimmed();
    if (t.isEmpty()) return QStringLiteral("the password is empty");
    // The minimum is measured on the trimmed text, but the 64-byte maximum on the text as given,
    // spaces included.
    if (gbk::byteLength(t) < 6) return QStringLiteral("the password is shorter than 6 characters");
    if (gbk::byteLength(password) > 64) return QStringLiteral("the password is longer than 64 bytes");
    return {};
}

QString checkQq(const QString &qq)
{
    if (qq.trimmed().isEmpty()) return QStringLiteral("the QQ number is empty");
    // The emptiness test trims, but checkShortText measures the value as given.
    return checkShortText(qq, QStringLiteral("the QQ number"), 15);
}

QString checkMobile(const QString &mobile)
{
    return checkShortText(mobile, QStringLiteral("the mobile number"), 11);
}

QString checkLevel(const QString &level)
{
    return audience::levelRank(level) < 0 ? QStringLiteral("the level must be 0, 1 or 2") : QString();
}

QString checkRights(const QString &rights)
{
    // size() counts UTF-16 units, and an empty text passes.
    if (rights.size() > 16) return QStringLiteral("too many permission digits");
    for (const QChar c : rights)
        if (c < u'0' || c > u'9') return QStringLiteral("permission digits must be digits");
    return {};
}

QString checkScope(const QString &scope)
{
    return audience::isValidScope(scope) ? QString()
                                         : QStringLiteral("a scope code is 1 to 32 letters, digits, _ or -");
}

QString checkShortText(const QString &value, const QString &what, qsizetype maxBytes)
{
    if (!isCleanGbk(value) || hasSeparator(value))
        return what + QStringLiteral(" holds a character that is not allowed");
    if (gbk::byteLength(value) > maxBytes)
        return what + QStringLiteral(" is longer than %1 bytes").arg(maxBytes);
    return {};
}

} // namespace rules
