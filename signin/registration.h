#pragma once

#include <QDateTime>
#include <QString>

// The registration form's rules, its length measure and the registration
// document, free of widgets.
namespace registration {

// Bytes of the GBK form of the text that are 0x21 or above: blanks and control
// characters count nothing, a Chinese character counts 2.
int txtLength(const QString &text);

struct Input
{
    QString userId;
    QString nick;
    QString password;
    QString confirmation;
    QString qq;
    QString mobile;
};

enum class Field { None, UserId, Nick, Password, Qq };

struct Check
{
    QString message; // empty when every rule passed
    Field focus = Field::None;
    bool ok() const { return message.isEmpty(); }
};

// The ten rules, in order; the first that fails decides.
Check validate(const Input &input);

// JSON string body with the standard escapes (without the quotes).
QString jsonEscape(const QString &text);

// The one-line JSON object sent with registerUser, members in their fixed order.
QString buildDocument(const Input &input, const QString &saleCode, const QString &productId,
                      const QDateTime &expireDate);

// When a new account's trial ends: the expire date sent for it.
QDateTime defaultExpireDate(const QDateTime &now);

enum class Outcome { Exists, Failed, Registered };
struct Result
{
    Outcome outcome;
    QString message;
};
Result interpretResult(int code);

inline const QString kNetworkFailure = QStringLiteral("网络状态异常，请稍后再试");

} // namespace registration
