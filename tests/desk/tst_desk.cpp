/*
 * Tests the desk helpers and the main form. splitString keeps empty parts, getLevelName maps level
 * codes to names, and SignInFields parses a colon-separated hand-off line. The main form builds
 * its user label from the hidden Edit1 each time it is shown. Each _data function supplies rows
 * that its paired test fetches by column name.
 */
#include "installKeys.h"
#include "mainForm.h"
#include "scriptedPrompts.h"
#include "signInState.h"
#include "ui_mainForm.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class DeskTest : public QObject
{
    Q_OBJECT
private slots:
    void splitting_data();
    void splitting();
    void levelNames_data();
    void levelNames();
    void handOffLine();
    void mainWindowShowsUserLabel();
};

void DeskTest::splitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    // Empty parts are never dropped, so an empty text gives one empty part, not an empty list.
    QTest::newRow("empty part kept") << "a::b" << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("no separator") << "abc" << QStringList{u"abc"_s};
    QTest::newRow("trailing separator") << "a:" << QStringList{u"a"_s, QString()};
    QTest::newRow("empty text") << "" << QStringList{QString()};
}

void DeskTest::splitting()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QCOMPARE(splitString(text, QStringLiteral(":")), parts);
}

void DeskTest::levelNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << "0"
                       << "体验用户";
    QTest::newRow("1") << "1"
                       << "正式用户";
    QTest::newRow("2") << "2"
                       << "VIP用户";
    // Codes outside 0 to 2, and the empty code, fall back to the same unknown name.
    QTest::newRow("3") << "3"
                       << "未知";
    QTest::newRow("empty") << ""
                           << "未知";
}

void DeskTest::levelNames()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(getLevelName(code), name);
}

void DeskTest::handOffLine()
{
    // After the leading 000 the checked fields sit at positions 1, 2, 3, 5, 8, 9, 10 and 11.
    // Positions 4, 6 and 7 are not checked.
    const SignInFields f =
        SignInFields::fromHandOffLine(QStringLiteral("000:a:b:c:d:e:f:g:1:1234:u1:10.0.0.5"));
    QCOMPARE(f.field1, QStringLiteral("a"));
    QCOMPARE(f.nickName, QStringLiteral("b"));
    QCOMPARE(f.scopeCode, QStringLiteral("c"));
    QCOMPARE(f.linkKey, QStringLiteral("e"));
    QCOMPARE(f.levelCode, QStringLiteral("1"));
    QCOMPARE(f.rightsDigits, QStringLiteral("1234"));
    QCOMPARE(f.userId, QStringLiteral("u1"));
    QCOMPARE(f.localAddress, QStringLiteral("10.0.0.5"));
    // The label joins the user id with the name for level code 1.
    QCOMPARE(f.userLabel(), QStringLiteral("用户名：u1 等级：正式用户"));

    // A line with only four parts leaves userId empty, while part 2 still becomes the nick name.
    const SignInFields shortLine = SignInFields::fromHandOffLine(QStringLiteral("000:x:u1:10.0.0.5"));
    QCOMPARE(shortLine.userId, QString());
    QCOMPARE(shortLine.nickName, QStringLiteral("u1"));
}

void DeskTest::mainWindowShowsUserLabel()
{
    // Settings go to a temporary directory, so the test never touches the real conf files. The
    // context path ends in a slash.
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    Desktop desktop;
    ClientContext ctx{InstallKeys{}, prompts, desktop, dir.path() + QLatin1Char('/')};
    TForm2 form(ctx);
    // Edit1 carries the hand-off line without being shown, and it stays hidden both before and
    // after the form is shown.
    QVERIFY(!form.Edit1()->isVisible());
    form.Edit1()->setText(QStringLiteral("000:a:b:c:d:e:f:g:2:56:张三:10.0.0.5"));
    form.show();
    QCOMPARE(form.ui().userinfo->text(), QStringLiteral("用户名：张三 等级：VIP用户"));
    QVERIFY(!form.Edit1()->isVisible());
    // Every showing reads the line again.
    form.hide();
    form.Edit1()->setText(QStringLiteral("000:a:b:c:d:e:f:g:0:1:李四:10.0.0.5"));
    form.show();
    QCOMPARE(form.ui().userinfo->text(), QStringLiteral("用户名：李四 等级：体验用户"));
    // rightsDigits also follows the second line, so the whole SignInFields is refreshed, not only
    // the label.
    QCOMPARE(form.signInFields().rightsDigits, QStringLiteral("1"));
}

QTEST_MAIN(DeskTest)
#include "tst_desk.moc"
