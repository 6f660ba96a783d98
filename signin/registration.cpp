/*
 * Checks the registration form's fields, measures text length in GBK bytes, builds the
 * registration JSON with its members in a fixed order, and maps the server's numeric reply to an
 * outcome. validate is meant to run before buildDocument, which trims each field again as it
 * writes it.
 */
#include "registration.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "gbk.h"
#include "signinLogic.h"

namespace registration {

int txtLength(const QString &text)
{
    int n = 0;
    for (const char c : gbk::encode(text))
        if (static_cast<unsigned char>(c) >= 0x21) ++n;
    return n;
}

namespace {

bool blank(const QString &text)
{
    return signin::trimBlanks(text).isEmpty();
}

const QString kUserIdLength = QStringLiteral("用户名的长度为6-16位字符,1个中文算2字符");

} // namespace

Check validate(const Input &in)
{
    using signin::trimBlanks;
    if (blank(in.userId)) return {QStringLiteral("用户名不能为空"), Field::UserId};
    if (in.userId.contains(u'@')) return {QStringLiteral("用户名不能包含@字符"), Field::UserId};
    // The '@' check ran on the untrimmed text, but the length is taken after trimming: "abc中文"
    // measures 7 and passes, while "abcde" measures 5 and fails.
    const int idLength = txtLength(trimBlanks(in.userId));
    if (idLength < 6 || idLength > 16) return {kUserIdLength, Field::UserId};
    if (in.nick.contains(u'@')) return {QStringLiteral("用户昵称不能包含@字符"), Field::Nick};
    if (txtLength(trimBlanks(in.nick)) > 30)
        return {QStringLiteral("用户昵称的最大长度为30位字符,1个中文算2字符"), Field::Nick};
    if (blank(in.password)) return {QStringLiteral("密码不能为空"), Field::Password};
    if (gbk::byteLength(trimBlanks(in.password)) < 6)
        return {QStringLiteral("密码长度不能小于6位"), Field::Password};
    // The two are compared untrimmed, so "secret1 " and "secret1" do not match even though the
    // trimmed password is what gets sent.
    if (in.password != in.confirmation) return {QStringLiteral("密码不一致"), Field::Password};
    if (blank(in.qq)) return {QStringLiteral("QQ号不能为空"), Field::Qq};
    return {};
}

// A JSON string literal, quotes included, with the standard escapes. The
// document is written by hand only to keep its members in their fixed order.
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // toJson of a one-element array gives the string inside square brackets; dropping the first
    // and last bytes leaves the quoted, escaped string, so a"b becomes "a\"b".
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString buildDocument(const Input &in, const QString &saleCode, const QString &productId,
                      const QDateTime &expireDate)
{
    using signin::trimBlanks;
    // orgno is the first three characters of productId, so "ABC123" gives "ABC"; phone, email and
    // creattime are always sent empty.
    const QList<std::pair<const char16_t *, QString>> members = {
        {u"userid", trimBlanks(in.userId)},
        {u"username", trimBlanks(in.nick)},
        {u"qq", trimBlanks(in.qq)},
        {u"mobile", trimBlanks(in.mobile)},
        {u"phone", QString()},
        {u"email", QString()},
        {u"userpwd", trimBlanks(in.password)},
        {u"salecode", saleCode},
        {u"productid", productId},
        {u"orgno", productId.left(3)},
        {u"status", QStringLiteral("1")},
        {u"roleid", QStringLiteral("5")},
        {u"level", QStringLiteral("0")},
        {u"expiredate", expireDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {u"creattime", QString()},
    };
    QString doc = QStringLiteral("{");
    for (const auto &[name, value] : members) {
        // A comma goes before every member but the first, since only the opening brace leaves doc
        // one character long.
        if (doc.size() > 1) doc += u',';
        doc += u'"' + QString::fromUtf16(name) + QStringLiteral("\":") + jsonString(value);
    }
    return doc + u'}';
}

QDateTime defaultExpireDate(const QDateTime &now)
{
    // New accounts start as trial users ("level" 0) for thirty days.
    return now.addDays(30);
}

Result interpretResult(int code)
{
    if (code == 0) return {Outcome::Exists, QStringLiteral("用户ID已存在，请使用别的用户ID")};
    if (code == -1) return {Outcome::Failed, QStringLiteral("用户注册失败")};
    // Any code other than 0 and -1, such as 1, counts as a successful registration.
    return {Outcome::Registered, QStringLiteral("用户注册成功")};
}

} // namespace registration
