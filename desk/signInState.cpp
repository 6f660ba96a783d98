/*
 * Parses the ":"-separated hand-off line into named fields by position and maps level codes to
 * display names for the user label.
 */
#include "signInState.h"

// Keeping empty parts keeps field positions fixed when a field is blank.
QStringList splitString(const QString &text, const QString &separator)
{
    // Every occurrence splits, so "a::b" gives a, "" and b.
    return text.split(separator, Qt::KeepEmptyParts);
}

QString getLevelName(const QString &levelCode)
{
    if (levelCode == u"0") return QStringLiteral("体验用户");
    if (levelCode == u"1") return QStringLiteral("正式用户");
    if (levelCode == u"2") return QStringLiteral("VIP用户");
    return QStringLiteral("未知");
}

SignInFields SignInFields::fromHandOffLine(const QString &line)
{
    const QStringList parts = splitString(line, QStringLiteral(":"));
    // Out-of-range indexes read as empty, so "a:b" yields only field1 "b" and leaves the rest
    // empty.
    const auto at = [&parts](qsizetype i) { return i < parts.size() ? parts.at(i) : QString(); };
    SignInFields f;
    f.linkKey = at(5);
    f.scopeCode = at(3);
    f.field1 = at(1);
    f.nickName = at(2);
    f.localAddress = at(11);
    f.userId = at(10);
    f.levelCode = at(8);
    f.rightsDigits = at(9);
    return f;
}

QString SignInFields::userLabel() const
{
    return QStringLiteral("用户名：") + userId + QStringLiteral(" 等级：") + getLevelName(levelCode);
}
