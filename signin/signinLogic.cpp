/*
 * Holds the sign-in window's logic without widgets: blank trimming, the two field checks, the
 * logon reply table and the hand-off line. It also reads and writes the remembered user id and
 * password in the logon settings, enciphered with the installation keys. The version label, the
 * rights footer and the chat launcher address are composed here from settings.
 */
#include "signinLogic.h"

#include "installKeys.h"
#include "myConfUtil.h"

#include <QFile>

namespace signin {

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    // Only code points up to 0x20 are dropped, so a space, a tab, abc and a newline give abc,
    // while a no-break space (0xA0) is kept.
    return text.mid(begin, end - begin);
}

FieldCheck checkSignInFields(const QString &userId, const QString &password)
{
    if (userId.isEmpty()) return {QStringLiteral("用户ID不能为空"), Field::UserId};
    if (password.isEmpty()) return {QStringLiteral("密码不能为空"), Field::Password};
    return {};
}

LogonVerdict evaluateLogonReply(const QString &reply)
{
    if (reply == u"001") return {false, QStringLiteral("登陆失败，用户名或密码不正确。")};
    if (reply == u"002") return {false, QStringLiteral("用户状态未启用，请联系客服代表。")};
    if (reply == u"003") return {false, QStringLiteral("未知异常")};
    // Exact codes are tested first; any other reply counts as success only with the 000: prefix,
    // so a bare 000 or an empty reply falls through to the last message.
    if (reply.startsWith(u"000:")) return {true, QString()};
    return {false, QStringLiteral("只有注册客户才能通过客户端访问")};
}

QString composeHandOffLine(const QString &reply, const QString &userId, const QString &localAddress)
{
    // With reply 000:x, user u1 and local address h, the line is 000:x:u1:h.
    return reply + u':' + userId + u':' + localAddress;
}

Remembered loadRemembered(const InstallKeys &keys)
{
    Remembered r;
    r.keepUserId = ReadLogon(QStringLiteral("chk1"), QStringLiteral("0")) == u"1";
    r.keepPassword = ReadLogon(QStringLiteral("chk2"), QStringLiteral("0")) == u"1";
    // Both values are read whatever the tick flags say; the caller decides what to fill in.
    r.userId = readEnciphered(&ReadLogon, QStringLiteral("name"), QString(), keys);
    r.password = readEnciphered(&ReadLogon, QStringLiteral("pwd"), QString(), keys);
    return r;
}

namespace {

void remember(bool keep, const QString &valueKey, const QString &checkKey, const QString &value,
              const InstallKeys &keys)
{
    // Unticking clears the stored value, so nothing stale is left to be read back.
    if (keep)
        writeEnciphered(&WriteLogon, valueKey, value, keys);
    else
        WriteLogon(valueKey, QString());
    WriteLogon(checkKey, keep ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace

void rememberUserId(bool keep, const QString &userId, const InstallKeys &keys)
{
    remember(keep, QStringLiteral("name"), QStringLiteral("chk1"), userId, keys);
}

void rememberPassword(bool keep, const QString &password, const InstallKeys &keys)
{
    remember(keep, QStringLiteral("pwd"), QStringLiteral("chk2"), password, keys);
    // The remembered password is only as safe as the file: keep it owner-only.
    QFile::setPermissions(conf::kSaveData, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString installedVersionLabel()
{
    // When version.ini lacks the keys, the defaults give V1.0.0.0.
    return QStringLiteral("V%1.%2.%3.%4")
        .arg(ReadVersion(QStringLiteral("major"), QStringLiteral("1")),
             ReadVersion(QStringLiteral("minor"), QStringLiteral("0")),
             ReadVersion(QStringLiteral("release"), QStringLiteral("0")),
             ReadVersion(QStringLiteral("build"), QStringLiteral("0")));
}

QString rightsFooter()
{
    return QStringLiteral("版权所有 © ") +
           ReadMyConf(QStringLiteral("pname"), QStringLiteral("Orvane机器人"));
}

QString chatLauncherAddress(const QString &account)
{
    // The account is appended without escaping.
    return QStringLiteral("http://im.orvane.example/msgrd?V=1&uin=") + account;
}

} // namespace signin
