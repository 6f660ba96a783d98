/*
 * Checks the registration dialog TForm3 against the fake business server. The checks cover its
 * field rules, how it handles each result code, network failures, an unreadable stored setting,
 * and keyboard navigation. Each test builds its own server and a TestEnv whose server.ini points
 * at that server. The registerUser call is checked by deciphering its first argument with the
 * request key and reading the JSON inside.
 */
#include "Des.h"
#include "Encrypt.h"
#include "adduser.h"
#include "fakeBusinessServer.h"
#include "iniFile.h"
#include "myConfUtil.h"
#include "testEnv.h"
#include "tests.h"
#include "ui_adduser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <memory>

class AddUserTest : public QObject
{
    Q_OBJECT
private slots:
    void ruleShowsMessageAndFocus();
    void results_data();
    void results();
    void networkFailureKeepsValues();
    void undecipherableSettingSendsNothing();
    void enterMovesAndTabOrder();

private:
    // The values carry surrounding blanks and a double quote. The register check expects the JSON
    // to hold them trimmed and properly quoted, while the fields themselves keep the blanks.
    static void fill(TForm3 &form)
    {
        form.ui().userId->setText(QStringLiteral(" 张三丰 "));
        form.ui().usernick->setText(QStringLiteral("阿\"丰"));
        form.ui().pwd->setText(QStringLiteral(" abcdef "));
        form.ui().pwd2->setText(QStringLiteral(" abcdef "));
        form.ui().qq->setText(QStringLiteral("12345"));
        form.ui().mobile->setText(QString());
    }
};

void AddUserTest::ruleShowsMessageAndFocus()
{
    FakeBusinessServer server;
    TestEnv env(server.port());
    TForm3 form(env.ctx);
    form.show();
    QApplication::setActiveWindow(&form);
    fill(form);
    // An empty QQ field breaks a rule. A prompt is expected, and focus should return to that
    // field.
    form.ui().qq->clear();
    form.btnRegisterClick();
    QCOMPARE(env.prompts.last(), QStringLiteral("QQ号不能为空"));
    QTRY_VERIFY(form.ui().qq->hasFocus());
    // A short wait gives any stray request time to reach the server before the test checks that
    // none arrived.
    QTest::qWait(20);
    QVERIFY(server.requests().isEmpty());
}

// Each row maps a reply code to the prompt text and to whether the dialog accepts. Codes 1 and 2
// both count as success.
void AddUserTest::results_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0 exists") << "0"
                              << "用户ID已存在，请使用别的用户ID" << false;
    QTest::newRow("-1 failed") << "-1"
                               << "用户注册失败" << false;
    QTest::newRow("1 registered") << "1"
                                  << "用户注册成功" << true;
    QTest::newRow("2 registered") << "2"
                                  << "用户注册成功" << true;
}

void AddUserTest::results()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(bool, accepted);
    FakeBusinessServer server;
    // Every request gets the same code text as its answer.
    server.setHandler([code](const soap::Request &) { return std::optional<QString>(code); });
    TestEnv env(server.port());
    // The product id is stored enciphered, the way the program stores its settings. The orgno
    // expected below is the first three characters of it.
    ini::write(conf::kMyConf, QStringLiteral("myconf"), QStringLiteral("productid"),
               EncodeStoredValue(QStringLiteral("ORV0001"), env.keys.storedValueKey, env.keys.fallbackKey));
    QLineEdit signInUser, signInPassword;
    TForm3 form(env.ctx);
    // These edits stand for the sign-in window's fields, which the accepted path fills.
    form.setSignInFields(&signInUser, &signInPassword);
    form.open();
    fill(form);
    form.btnRegisterClick();
    // QTRY_COMPARE waits because the answer arrives asynchronously.
    QTRY_COMPARE(env.prompts.texts(), QStringList{message});
    QCOMPARE(form.isVisible(), !accepted);

    const QList<soap::Request> sent = server.requests();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].operation, QStringLiteral("registerUser"));
    const QJsonObject doc =
        QJsonDocument::fromJson(DesDecryptHex(sent[0].args.value(0), env.keys.requestKey).toUtf8()).object();
    QCOMPARE(doc.value(QStringLiteral("userid")).toString(), QStringLiteral("张三丰"));
    QCOMPARE(doc.value(QStringLiteral("username")).toString(), QStringLiteral("阿\"丰"));
    QCOMPARE(doc.value(QStringLiteral("userpwd")).toString(), QStringLiteral("abcdef"));
    // No salecode is stored in this test, so the expected value is the one used when the setting
    // is absent.
    QCOMPARE(doc.value(QStringLiteral("salecode")).toString(), QStringLiteral("1111"));
    QCOMPARE(doc.value(QStringLiteral("orgno")).toString(), QStringLiteral("ORV"));

    if (accepted) {
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(signInUser.text(), QStringLiteral(" 张三丰 "));
        QCOMPARE(signInPassword.text(), QStringLiteral(" abcdef "));
        // The opened link ends in the same salecode that was sent.
        QCOMPARE(env.desktop.opened,
                 QStringList{QStringLiteral("http://im.orvane.example/msgrd?V=1&uin=1111")});
        QCOMPARE(form.ui().userId->text(), QStringLiteral(" 张三丰 ")); // kept for the next showing
    } else {
        // A refusal copies nothing and opens nothing.
        QVERIFY(signInUser.text().isEmpty());
        QVERIFY(env.desktop.opened.isEmpty());
    }
}

void AddUserTest::networkFailureKeepsValues()
{
    FakeBusinessServer server; // no handler: a SOAP fault
    TestEnv env(server.port());
    TForm3 form(env.ctx);
    form.open();
    fill(form);
    form.btnRegisterClick();
    // The request runs in the background, so the form reports it as running and disables the
    // button until the answer arrives.
    QVERIFY(form.registering());
    QVERIFY(!form.ui().btnRegister->isEnabled());
    QTRY_COMPARE(env.prompts.last(), QStringLiteral("网络状态异常，请稍后再试"));
    QVERIFY(form.isVisible());
    QVERIFY(form.ui().btnRegister->isEnabled());
    QCOMPARE(form.ui().pwd->text(), QStringLiteral(" abcdef "));

    WriteServ(QStringLiteral("pt"), QString::number(closedPort())); // bound anew: the new address counts
    env.prompts.shown.clear();
    form.btnRegisterClick();
    QTRY_COMPARE(env.prompts.last(), QStringLiteral("网络状态异常，请稍后再试"));
    // The second attempt never reaches the fake server, so the count stays at the first request.
    QCOMPARE(server.requests().size(), 1);
}

void AddUserTest::undecipherableSettingSendsNothing()
{
    FakeBusinessServer server;
    TestEnv env(server.port());
    // This value is not enciphered text, so reading it fails. One error prompt is expected and no
    // request is sent.
    ini::write(conf::kMyConf, QStringLiteral("myconf"), QStringLiteral("salecode"), QStringLiteral("xyz"));
    TForm3 form(env.ctx);
    form.open();
    fill(form);
    form.btnRegisterClick();
    QCOMPARE(env.prompts.shown.size(), 1);
    QCOMPARE(env.prompts.shown[0].kind, Prompts::Kind::Error);
    QTest::qWait(20);
    QVERIFY(server.requests().isEmpty());
}

void AddUserTest::enterMovesAndTabOrder()
{
    FakeBusinessServer server;
    TestEnv env(server.port());
    TForm3 form(env.ctx);
    form.show();
    QApplication::setActiveWindow(&form);
    auto &ui = form.ui();
    // Return moves focus along these pairs. Both the user id and the nickname jump to the password
    // field.
    const QList<QPair<QLineEdit *, QLineEdit *>> moves = {
        {ui.userId, ui.pwd}, {ui.usernick, ui.pwd}, {ui.pwd, ui.pwd2}, {ui.pwd2, ui.qq}};
    for (const auto &[from, to] : moves) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        QTRY_VERIFY(to->hasFocus());
    }
    // The Tab order wraps from the mobile field back to the nickname.
    const QList<QPair<QLineEdit *, QLineEdit *>> tabs = {
        {ui.userId, ui.pwd}, {ui.pwd2, ui.qq}, {ui.qq, ui.mobile}, {ui.mobile, ui.usernick}};
    for (const auto &[from, to] : tabs) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Tab);
        QTRY_VERIFY(to->hasFocus());
    }
    QCOMPARE(ui.userId->maxLength(), 16);
    QCOMPARE(ui.qq->maxLength(), 15);
    QCOMPARE(ui.mobile->maxLength(), 11);
    QVERIFY(form.isVisible()); // Enter never confirms the form
}

// The caller owns the returned object.
QObject *makeAddUserTest()
{
    return new AddUserTest;
}

#include "tst_adduser.moc"
