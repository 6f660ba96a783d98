#pragma once

#include <QString>

class InstallKeys;

// The sign-in window's rules, reply table and remembered credentials, free of
// widgets so they can be exercised directly.
namespace signin {

inline const QString kServerFailure = QStringLiteral("服务器服务异常，请稍后再试");
inline const QString kQuitQuestion = QStringLiteral("确认要退出吗?");

// Removes leading and trailing blanks and control characters (code <= 0x20),
// the trimming the settings and forms have always used.
QString trimBlanks(const QString &text);

enum class Field { None, UserId, Password };

struct FieldCheck
{
    QString message; // empty when the fields may be sent
    Field focus = Field::None;
    bool ok() const { return message.isEmpty(); }
};

// The two rules before anything is sent; the texts are taken as typed, so
// blanks count as content.
FieldCheck checkSignInFields(const QString &userId, const QString &password);

struct LogonVerdict
{
    bool success = false;
    QString message; // shown when not a success
};

// Reads the whole reply of logonAuthN against the reply table, in order.
LogonVerdict evaluateLogonReply(const QString &reply);

// reply ":" user id ":" local address, handed to the main window.
QString composeHandOffLine(const QString &reply, const QString &userId, const QString &localAddress);

// The remembered sign-in in conf/savedata.ini.
struct Remembered
{
    QString userId;
    QString password;
    bool keepUserId = false;   // chk1 == "1"
    bool keepPassword = false; // chk2 == "1"
};

// Throws ConvertError when a stored value is not enciphered text.
Remembered loadRemembered(const InstallKeys &keys);

// Ticked: stores the enciphered value and "1"; unticked: an empty value and
// "0". Throws SettingsWriteError when the file cannot be written.
void rememberUserId(bool keep, const QString &userId, const InstallKeys &keys);
void rememberPassword(bool keep, const QString &password, const InstallKeys &keys);

// "V" + major.minor.release.build of conf/version.ini.
QString installedVersionLabel();

// The rights notice under the sign-in window, naming the product (pname).
QString rightsFooter();

// The instant-messaging web chat launcher for an account number.
QString chatLauncherAddress(const QString &account);

} // namespace signin
