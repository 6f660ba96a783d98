/*
 * Tests the pure sign-in, registration and version-check helpers without any forms or network.
 * Most tests are data-driven: each row feeds one input to a single function and compares the
 * returned message, focus field, outcome or flag. rememberAndForget and versionNotInteger switch
 * the working directory to a fresh temporary folder with a conf subfolder, because the settings
 * files they touch are found relative to it. Both switch back at the end. makeSignInLogicTest
 * returns a new heap instance for its caller.
 */
#include "errors.h"
#include "gbk.h"
#include "installKeys.h"
#include "myConfUtil.h"
#include "registration.h"
#include "signinLogic.h"
#include "tests.h"
#include "versionCheck.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using registration::Field;

class SignInLogicTest : public QObject
{
    Q_OBJECT
private slots:
    void signInFields_data();
    void signInFields();
    void logonReply_data();
    void logonReply();
    void trimBlanks();
    void rememberAndForget();
    void txtLength_data();
    void txtLength();
    void registrationRules_data();
    void registrationRules();
    void registrationDocument();
    void registrationDocumentEscapes();
    void registerResult_data();
    void registerResult();
    void versionComparison_data();
    void versionComparison();
    void versionAddress_data();
    void versionAddress();
    void versionNotInteger();
};

void SignInLogicTest::signInFields_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus");
    // The user id is checked before the password, so when both are empty only the user-id message
    // appears. Text is not trimmed here: a single blank passes both checks with no message and
    // Field::None.
    QTest::newRow("no user id") << ""
                                << "x"
                                << "用户ID不能为空" << int(signin::Field::UserId);
    QTest::newRow("no password") << "u"
                                 << ""
                                 << "密码不能为空" << int(signin::Field::Password);
    QTest::newRow("both empty: user id first") << ""
                                               << ""
                                               << "用户ID不能为空" << int(signin::Field::UserId);
    QTest::newRow("blanks are content") << " "
                                        << " "
                                        << "" << int(signin::Field::None);
}

void SignInLogicTest::signInFields()
{
    QFETCH(QString, user);
    QFETCH(QString, pwd);
    QFETCH(QString, message);
    QFETCH(int, focus);
    const signin::FieldCheck c = signin::checkSignInFields(user, pwd);
    QCOMPARE(c.message, message);
    QCOMPARE(int(c.focus), focus);
}

void SignInLogicTest::logonReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    // Any reply that matches no rule gets this refusal text.
    const QString refused = QStringLiteral("只有注册客户才能通过客户端访问");
    QTest::newRow("001") << "001" << false << "登陆失败，用户名或密码不正确。";
    QTest::newRow("002") << "002" << false << "用户状态未启用，请联系客服代表。";
    QTest::newRow("003") << "003" << false << "未知异常";
    // Failure codes must match exactly. "0001" or "001 " falls through to the refusal, and success
    // needs the literal prefix "000:", so bare "000" is refused while "000:" alone succeeds with
    // an empty message.
    QTest::newRow("0001 is not 001") << "0001" << false << refused;
    QTest::newRow("001 with blank") << "001 " << false << refused;
    QTest::newRow("000 without colon") << "000" << false << refused;
    QTest::newRow("000: alone") << "000:" << true << "";
    QTest::newRow("full reply") << "000:a:b:c:d:e:f:g:1:1234" << true << "";
    QTest::newRow("empty") << "" << false << refused;
}

void SignInLogicTest::logonReply()
{
    QFETCH(QString, reply);
    QFETCH(bool, success);
    QFETCH(QString, message);
    const signin::LogonVerdict v = signin::evaluateLogonReply(reply);
    QCOMPARE(v.success, success);
    QCOMPARE(v.message, message);
}

void SignInLogicTest::trimBlanks()
{
    // Leading and trailing blanks and control characters such as \x01 are stripped, while the
    // blank between words stays. Text made only of blanks ends up empty.
    QCOMPARE(signin::trimBlanks(QStringLiteral(" \t\x01 a b \r\n")), QStringLiteral("a b"));
    QCOMPARE(signin::trimBlanks(QStringLiteral("   ")), QString());
}

void SignInLogicTest::rememberAndForget()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("conf"));
    // The same three keys are passed to every remember and load call so that load can read back
    // what remember stored.
    const InstallKeys keys{QStringLiteral("Kyvarn482"), QStringLiteral("brisol"), QStringLiteral("h_Tupqe_")};

    signin::rememberUserId(true, QStringLiteral("张三 01"), keys);
    signin::rememberPassword(true, QStringLiteral("pa:ss"), keys);
    const QString stored = ReadLogon(QStringLiteral("name"), QString());
    QVERIFY(!stored.isEmpty());
    // The stored name must not contain the plain user id, and the saved file must be readable by
    // its owner but not by others.
    QVERIFY(!stored.contains(QStringLiteral("张三")));
    QVERIFY(QFileInfo(conf::kSaveData).permissions() & QFileDevice::ReadOwner);
    QVERIFY(!(QFileInfo(conf::kSaveData).permissions() & QFileDevice::ReadOther));
    signin::Remembered r = signin::loadRemembered(keys);
    QCOMPARE(r.userId, QStringLiteral("张三 01"));
    QCOMPARE(r.password, QStringLiteral("pa:ss"));
    QVERIFY(r.keepUserId && r.keepPassword);

    signin::rememberUserId(false, QStringLiteral("ignored"), keys);
    // The default "absent" does not come back, so forgetting keeps the name key with an empty
    // value rather than removing it. chk1 becomes "0".
    QCOMPARE(ReadLogon(QStringLiteral("name"), QStringLiteral("absent")), QString());
    QCOMPARE(ReadLogon(QStringLiteral("chk1"), QString()), QStringLiteral("0"));
    r = signin::loadRemembered(keys);
    QCOMPARE(r.userId, QString());
    QVERIFY(!r.keepUserId);
    // Forgetting the user id leaves the remembered password untouched.
    QCOMPARE(r.password, QStringLiteral("pa:ss"));
    QDir::setCurrent(previous);
}

void SignInLogicTest::txtLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    // Chinese characters count 2 and other printable characters count 1. Blanks and control
    // characters count 0, so "张三a" gives 2+2+1 = 5 and "\t\r\n a\x01" gives 1.
    QTest::newRow("blank inside does not count") << "abc def" << 6;
    QTest::newRow("three Chinese") << "张三丰" << 6;
    QTest::newRow("two Chinese and a letter") << "张三a" << 5;
    QTest::newRow("controls") << "\t\r\n a\x01" << 1;
    QTest::newRow("high ASCII symbol") << "~!" << 2;
    QTest::newRow("empty") << "" << 0;
}

void SignInLogicTest::txtLength()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(registration::txtLength(text), length);
}

void SignInLogicTest::registrationRules_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QString>("pwd2");
    QTest::addColumn<QString>("qq");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus");
    const QString idLength = QStringLiteral("用户名的长度为6-16位字符,1个中文算2字符");
    // The numbered rows follow the order in which the rules are applied. Each row passes every
    // earlier rule and breaks the next one, so row 2 shows that the @ check comes before the
    // length check. That order decides which message and focus field are returned.
    const int U = int(Field::UserId), N = int(Field::Nick), P = int(Field::Password), Q = int(Field::Qq);
    QTest::newRow("1 blank user id") << "   "
                                     << ""
                                     << "secret"
                                     << "secret"
                                     << "1"
                                     << "用户名不能为空" << U;
    QTest::newRow("2 @ before length") << "a@b"
                                       << ""
                                       << "secret"
                                       << "secret"
                                       << "1"
                                       << "用户名不能包含@字符" << U;
    // 2+2+1 = 5 is below the minimum of 6. Row 4 has 17 letters, which is above the maximum of 16.
    QTest::newRow("3 two Chinese and a letter") << "张三a"
                                                << ""
                                                << "secret"
                                                << "secret"
                                                << "1" << idLength << U;
    QTest::newRow("4 seventeen") << "abcdefghijklmnopq"
                                 << ""
                                 << "secret"
                                 << "secret"
                                 << "1" << idLength << U;
    QTest::newRow("5 @ in nick") << "abcdef"
                                 << "x@y"
                                 << "secret"
                                 << "secret"
                                 << "1"
                                 << "用户昵称不能包含@字符" << N;
    // 16 Chinese characters count 32, which is over the 30 limit. The "nick 30 ok" row uses 15 and
    // lands exactly on 30.
    QTest::newRow("6 nick 31") << "abcdef" << QString(16, QChar(0x4E2D)) << "secret"
                               << "secret"
                               << "1"
                               << "用户昵称的最大长度为30位字符,1个中文算2字符" << N;
    QTest::newRow("7 six blanks") << "abcdef"
                                  << ""
                                  << "      "
                                  << "      "
                                  << "1"
                                  << "密码不能为空" << P;
    // " abcde" has six characters, but the blank does not count toward the minimum of six. Row 9
    // compares the two entries with the trailing blank kept, so they differ.
    QTest::newRow("8 blank and five") << "abcdef"
                                      << ""
                                      << " abcde"
                                      << " abcde"
                                      << "1"
                                      << "密码长度不能小于6位" << P;
    QTest::newRow("9 trailing blank differs") << "abcdef"
                                              << ""
                                              << "abcdef"
                                              << "abcdef "
                                              << "1"
                                              << "密码不一致" << P;
    QTest::newRow("10 no QQ") << "abcdef"
                              << ""
                              << "abcdef"
                              << "abcdef"
                              << " "
                              << "QQ号不能为空" << Q;
    // The inner blank is not counted, so "abc def" has length 6 and passes. "张三丰" also reaches 6.
    QTest::newRow("letters blank letters") << "abc def"
                                           << ""
                                           << "abcdef"
                                           << "abcdef"
                                           << "1"
                                           << "" << int(Field::None);
    QTest::newRow("three Chinese") << "张三丰"
                                   << "昵称"
                                   << "abcdef"
                                   << "abcdef"
                                   << "1"
                                   << "" << int(Field::None);
    QTest::newRow("nick 30 ok") << "abcdef" << QString(15, QChar(0x4E2D)) << "abcdef"
                                << "abcdef"
                                << "1"
                                << "" << int(Field::None);
}

void SignInLogicTest::registrationRules()
{
    QFETCH(QString, user);
    QFETCH(QString, nick);
    QFETCH(QString, pwd);
    QFETCH(QString, pwd2);
    QFETCH(QString, qq);
    QFETCH(QString, message);
    QFETCH(int, focus);
    // Every row leaves the sixth field empty.
    const registration::Check c = registration::validate({user, nick, pwd, pwd2, qq, QString()});
    QCOMPARE(c.message, message);
    QCOMPARE(int(c.focus), focus);
}

void SignInLogicTest::registrationDocument()
{
    // Each field has a blank on either side, to show that buildDocument trims them.
    const registration::Input in{QStringLiteral(" 张三丰 "), QString(),
                                 QStringLiteral(" abcdef "), QStringLiteral(" abcdef "),
                                 QStringLiteral(" 12345 "),  QString()};
    const QString doc = registration::buildDocument(in, QStringLiteral("800012"), QStringLiteral("ORV0001"),
                                                    QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)));
    // The output must match this exact string, so key order matters. The values are trimmed and
    // pwd2 is left out. orgno is the first three characters of the product id, "ORV0001" giving
    // "ORV", and expiredate formats the given time as yyyy-MM-dd HH:mm:ss. status, roleid and
    // level are fixed values, and creattime is empty.
    QCOMPARE(doc,
             QStringLiteral("{\"userid\":\"张三丰\",\"username\":\"\",\"qq\":\"12345\",\"mobile\":\"\","
                            "\"phone\":\"\",\"email\":\"\",\"userpwd\":\"abcdef\",\"salecode\":\"800012\","
                            "\"productid\":\"ORV0001\",\"orgno\":\"ORV\",\"status\":\"1\",\"roleid\":\"5\","
                            "\"level\":\"0\",\"expiredate\":\"2025-03-04 05:06:07\",\"creattime\":\"\"}"));
}

void SignInLogicTest::registrationDocumentEscapes()
{
    const registration::Input in{QStringLiteral("ab\"c\\d"), QStringLiteral("t\tn\nx\x01y"),
                                 QStringLiteral("p/w"),      QString(),
                                 QStringLiteral("1"),        QString()};
    const QString doc =
        registration::buildDocument(in, QString(), QStringLiteral("AB"), QDateTime::currentDateTime());
    QVERIFY(doc.contains(QStringLiteral("\"userid\":\"ab\\\"c\\\\d\"")));
    QVERIFY(doc.contains(QStringLiteral("\"username\":\"t\\tn\\nx\\u0001y\"")));
    // A product id shorter than three characters is used whole for orgno.
    QVERIFY(doc.contains(QStringLiteral("\"orgno\":\"AB\"")));
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(doc.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(parsed.object().value(QStringLiteral("userid")).toString(), QStringLiteral("ab\"c\\d"));
    // The raw text must also parse as JSON into the 15 keys, which confirms the escaping
    // round-trips.
    QCOMPARE(parsed.object().size(), 15);
}

void SignInLogicTest::registerResult_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    // Only 0 and -1 have special meanings. Every other code, including 2 and -7, counts as
    // registered.
    QTest::newRow("0") << 0 << int(registration::Outcome::Exists) << "用户ID已存在，请使用别的用户ID";
    QTest::newRow("-1") << -1 << int(registration::Outcome::Failed) << "用户注册失败";
    QTest::newRow("1") << 1 << int(registration::Outcome::Registered) << "用户注册成功";
    QTest::newRow("2") << 2 << int(registration::Outcome::Registered) << "用户注册成功";
    QTest::newRow("-7") << -7 << int(registration::Outcome::Registered) << "用户注册成功";
}

void SignInLogicTest::registerResult()
{
    QFETCH(int, code);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    const registration::Result r = registration::interpretResult(code);
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.message, message);
}

void SignInLogicTest::versionComparison_data()
{
    QTest::addColumn<QList<int>>("published");
    QTest::addColumn<QList<int>>("installed");
    QTest::addColumn<bool>("newer");
    QTest::newRow("equal") << QList<int>{1, 3, 2, 0} << QList<int>{1, 3, 2, 0} << false;
    QTest::newRow("build") << QList<int>{1, 3, 2, 1} << QList<int>{1, 3, 2, 0} << true;
    QTest::newRow("minor beats lower fields") << QList<int>{1, 4, 0, 0} << QList<int>{1, 3, 9, 9} << true;
    QTest::newRow("older release") << QList<int>{1, 3, 1, 9} << QList<int>{1, 3, 2, 0} << false;
    QTest::newRow("integers not text") << QList<int>{1, 10, 0, 0} << QList<int>{1, 9, 0, 0} << true;
    QTest::newRow("major older") << QList<int>{0, 9, 9, 9} << QList<int>{1, 0, 0, 0} << false;
}

void SignInLogicTest::versionComparison()
{
    QFETCH(QList<int>, published);
    QFETCH(QList<int>, installed);
    QFETCH(bool, newer);
    versioncheck::Version p, i;
    for (int k = 0; k < 4; ++k) {
        // Version.fields is a four-element std::array indexed by size_t. The loop copies all four
        // entries from each row.
        p.fields[size_t(k)] = published[k];
        i.fields[size_t(k)] = installed[k];
    }
    QCOMPARE(versioncheck::isNewer(p, i), newer);
}

void SignInLogicTest::versionAddress_data()
{
    QTest::addColumn<QString>("prod");
    QTest::addColumn<QString>("address");
    // An empty product name leaves out the folder segment rather than producing a double slash.
    QTest::newRow("no product folder") << ""
                                       << "http://srv:8080/Talvex/update/version.ini";
    QTest::newRow("product folder") << "gold"
                                    << "http://srv:8080/Talvex/update/gold/version.ini";
}

void SignInLogicTest::versionAddress()
{
    QFETCH(QString, prod);
    QFETCH(QString, address);
    QCOMPARE(versioncheck::publishedVersionAddress(QStringLiteral("srv"), QStringLiteral("8080"), prod),
             address);
}

void SignInLogicTest::versionNotInteger()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("conf"));
    // A file without the keys counts as 1.0.0.0.
    QCOMPARE(versioncheck::installedVersion().fields, (std::array<int, 4>{1, 0, 0, 0}));
    QFile f(QStringLiteral("nversion.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A minor of "2a" is not an integer.
    f.write("[version]\nmajor=1\nminor=2a\n");
    f.close();
    // The test expects publishedVersion to read nversion.ini from the working folder and to throw
    // AppError on the non-integer field instead of returning a version.
    QVERIFY_THROWS_EXCEPTION(AppError, versioncheck::publishedVersion());
    QDir::setCurrent(previous);
}

QObject *makeSignInLogicTest()
{
    return new SignInLogicTest;
}

#include "tst_signinLogic.moc"
