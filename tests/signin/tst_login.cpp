/*
 * Checks the sign-in window TForm1, wired to the main window TForm2, against the fake business
 * server. The checks cover the table of logon replies, empty fields, service failures, remembered
 * credentials, the in-flight guard, which server address is used, the show sequence with its
 * version check and update, the links, closing and key navigation. Each test replaces m_server
 * first, so the previous test's server is destroyed only then. TestEnv writes the new server's
 * port before any window reads it.
 */
#include "Des.h"
#include "Encrypt.h"
#include "fakeBusinessServer.h"
#include "iniFile.h"
#include "login.h"
#include "mainForm.h"
#include "myConfUtil.h"
#include "netIp.h"
#include "signinLogic.h"
#include "testEnv.h"
#include "tests.h"
#include "ui_login.h"
#include "ui_mainForm.h"
#include "ui_netIp.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The sign-in window wired to a real main window, as the program entry does.
struct Windows
{
    // Edit1 of the main window receives the success reply text, as replyTable's check shows.
    TForm1 form1;
    TForm2 form2;
    explicit Windows(ClientContext &ctx) : form1(ctx), form2(ctx)
    {
        form1.setMainWindow(&form2, form2.Edit1());
    }

    // Shows the sign-in window and waits for its version check to end.
    void show()
    {
        // The spy exists before show() so a quick complete signal is not missed. show() waits up
        // to ten seconds for it.
        QSignalSpy done(&form1.versionDownload(), &VersionDownload::complete);
        form1.show();
        QVERIFY(done.wait(10000));
    }
    void signIn(const QString &user, const QString &pwd)
    {
        form1.ui().Edit1->setText(user);
        form1.ui().Edit2->setText(pwd);
        // A mouse click is ignored by a disabled button, unlike a direct call to
        // sSpeedButton1Click.
        QTest::mouseClick(form1.ui().sSpeedButton1, Qt::LeftButton);
    }
};

// QVERIFY inside this helper returns only from the helper, so a failed open still marks the test
// failed but lets the caller go on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray versionFile(int major, int minor, int release, int build)
{
    return QStringLiteral("[version]\r\nmajor=%1\r\nminor=%2\r\nrelease=%3\r\nbuild=%4\r\n")
        .arg(major)
        .arg(minor)
        .arg(release)
        .arg(build)
        .toLatin1();
}

} // namespace

class LoginTest : public QObject
{
    Q_OBJECT
private slots:
    void replyTable_data();
    void replyTable();
    void emptyFieldsSendNothing();
    void serviceFailures_data();
    void serviceFailures();
    void rememberedAcrossRestart();
    void forgetBeforeRefusedSignIn();
    void noSecondRequestWhileRunning();
    void keepsStartTimeBinding();
    void showSequence();
    void showSequenceWithoutLogo();
    void versionCheck_data();
    void versionCheck();
    void updaterMissingIsReported();
    void errorPageKeepsLocalCopy();
    void nonIntegerVersionStartsNothing();
    void links();
    void closeAsks();
    void enterMovesToPassword();

private:
    std::unique_ptr<FakeBusinessServer> m_server;
    // The same reply answers every request.
    void answerLogon(const QString &reply)
    {
        m_server->setHandler([reply](const soap::Request &) { return std::optional<QString>(reply); });
    }
};

// An empty message means the sign-in succeeds and the label column holds the expected user label.
void LoginTest::replyTable_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("label"); // the main window's user label after a success
    QTest::newRow("wrong password") << "u1"
                                    << "001"
                                    << "登陆失败，用户名或密码不正确。"
                                    << "";
    QTest::newRow("not enabled") << "u1"
                                 << "002"
                                 << "用户状态未启用，请联系客服代表。"
                                 << "";
    QTest::newRow("server error") << "u1"
                                  << "003"
                                  << "未知异常"
                                  << "";
    QTest::newRow("0001") << "u1"
                          << "0001"
                          << "只有注册客户才能通过客户端访问"
                          << "";
    QTest::newRow("000") << "u1"
                         << "000"
                         << "只有注册客户才能通过客户端访问"
                         << "";
    QTest::newRow("signed in") << "u1"
                               << "000:a:b:c:d:e:f:g:1:1234"
                               << ""
                               << "用户名：u1 等级：正式用户";
    // The user id is sent as typed, blanks included, and the label shows it the same way.
    QTest::newRow("blank inside user id") << "u 1 "
                                          << "000:a:b:c:d:e:f:g:2:5"
                                          << ""
                                          << "用户名：u 1  等级：VIP用户";
    // A success reply with too few fields still opens the main window, with an empty name and an
    // unknown grade.
    QTest::newRow("short success reply") << "u1"
                                         << "000:x"
                                         << ""
                                         << "用户名： 等级：未知";
}

void LoginTest::replyTable()
{
    QFETCH(QString, user);
    QFETCH(QString, reply);
    QFETCH(QString, message);
    QFETCH(QString, label);
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    env.writeLogo();
    answerLogon(reply);
    Windows w(env.ctx);
    // The logo is present and the version check has ended, so no prompt exists before the sign-in.
    w.show();
    QCOMPARE(env.prompts.shown.size(), 0);
    w.signIn(user, QStringLiteral("pa ss"));
    if (message.isEmpty()) {
        QTRY_VERIFY(w.form2.isVisible());
        // The reply, user and local address are joined with colons. For example,
        // 000:a:b:c:d:e:f:g:1:1234 with u1 becomes ...:1234:u1:10.1.2.3.
        QCOMPARE(w.form2.Edit1()->text(), reply + u':' + user + QStringLiteral(":10.1.2.3"));
        QVERIFY(!w.form1.isVisible());
        // The password is cleared on success but kept after a refusal.
        QVERIFY(w.form1.Edit2()->text().isEmpty());
        QCOMPARE(w.form2.ui().userinfo->text(), label);
        QCOMPARE(env.prompts.shown.size(), 0);
    } else {
        QTRY_COMPARE(env.prompts.last(), message);
        QVERIFY(w.form1.isVisible());
        QVERIFY(!w.form2.isVisible());
        QCOMPARE(w.form1.Edit2()->text(), QStringLiteral("pa ss"));
    }
    const QList<soap::Request> sent = m_server->requests();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].operation, QStringLiteral("logonAuthN"));
    // The arguments are the raw user id, the password enciphered with the request key as hex, and
    // the desktop's address.
    QCOMPARE(sent[0].args, (QStringList{user, DesEncryptHex(QStringLiteral("pa ss"), env.keys.requestKey),
                                        QStringLiteral("10.1.2.3")}));
}

void LoginTest::emptyFieldsSendNothing()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    answerLogon(QStringLiteral("000:a:b:c:d:e:f:g:1:1"));
    Windows w(env.ctx);
    // The handler is called directly, without showing the window.
    w.form1.sSpeedButton1Click();
    QCOMPARE(env.prompts.last(), QStringLiteral("用户ID不能为空"));
    w.form1.ui().Edit1->setText(QStringLiteral("u1"));
    w.form1.sSpeedButton1Click();
    QCOMPARE(env.prompts.last(), QStringLiteral("密码不能为空"));
    QVERIFY(!w.form1.signInRunning());
    // Empty fields stop the click before anything is saved to the logon data file.
    QVERIFY(!QFile::exists(conf::kSaveData)); // nothing remembered either
    QTest::qWait(50);
    QVERIFY(m_server->requests().isEmpty());
}

void LoginTest::serviceFailures_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("SOAP fault") << true;
    QTest::newRow("server unreachable") << false;
}

// A SOAP fault and an unreachable port give the same failure message. The button comes back and
// the password stays.
void LoginTest::serviceFailures()
{
    QFETCH(bool, reachable);
    m_server = std::make_unique<FakeBusinessServer>(); // no handler: every call is a fault
    TestEnv env(reachable ? m_server->port() : closedPort());
    Windows w(env.ctx);
    w.signIn(QStringLiteral("u1"), QStringLiteral("secret"));
    QTRY_COMPARE(env.prompts.last(), signin::kServerFailure);
    QVERIFY(w.form1.ui().sSpeedButton1->isEnabled());
    QCOMPARE(w.form1.Edit2()->text(), QStringLiteral("secret"));
}

// The first window signs in with both boxes ticked, the default, and stores the name and password.
// The second window shows them restored. Unticking and reticking there changes the store without a
// sign-in, as the third window shows.
void LoginTest::rememberedAcrossRestart()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    env.writeLogo();
    answerLogon(QStringLiteral("000:a:b:c:d:e:f:g:1:1"));
    {
        Windows w(env.ctx);
        w.show();
        w.signIn(QStringLiteral("张三 01"), QStringLiteral("p@ss:1"));
        QTRY_VERIFY(w.form2.isVisible());
    }
    {
        Windows w(env.ctx);
        w.show();
        QCOMPARE(w.form1.Edit1()->text(), QStringLiteral("张三 01"));
        QCOMPARE(w.form1.Edit2()->text(), QStringLiteral("p@ss:1"));
        QVERIFY(w.form1.ui().CheckBox1->isChecked() && w.form1.ui().CheckBox2->isChecked());
        // Unticking forgets at once, before any sign-in.
        w.form1.ui().CheckBox1->click();
        // The absent default tells a missing key from one stored empty, and the empty result means
        // the name was cleared.
        QCOMPARE(ReadLogon(QStringLiteral("name"), QStringLiteral("absent")), QString());
        QCOMPARE(ReadLogon(QStringLiteral("chk1"), QString()), QStringLiteral("0"));
        w.form1.ui().CheckBox2->click();
        w.form1.ui().Edit2->setText(QStringLiteral("newpass"));
        // The second box is now ticked again after the password text changed, so newpass is what
        // the third window expects.
        w.form1.ui().CheckBox2->click(); // ticking stores the current text
    }
    Windows w(env.ctx);
    w.show();
    QCOMPARE(w.form1.Edit1()->text(), QString());
    QVERIFY(w.form1.ui().CheckBox1->isChecked()); // designed state stays
    QCOMPARE(w.form1.Edit2()->text(), QStringLiteral("newpass"));
    QVERIFY(env.prompts.shown.isEmpty());
}

void LoginTest::forgetBeforeRefusedSignIn()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    // The name box is unticked before a refused sign-in. The name is cleared and chk1 becomes 0,
    // but the password entry is still written.
    answerLogon(QStringLiteral("001"));
    Windows w(env.ctx);
    w.form1.ui().CheckBox1->setChecked(false);
    w.signIn(QStringLiteral("u1"), QStringLiteral("secret"));
    QTRY_COMPARE(env.prompts.last(), QStringLiteral("登陆失败，用户名或密码不正确。"));
    QCOMPARE(ReadLogon(QStringLiteral("name"), QStringLiteral("absent")), QString());
    QCOMPARE(ReadLogon(QStringLiteral("chk1"), QString()), QStringLiteral("0"));
    QVERIFY(!ReadLogon(QStringLiteral("pwd"), QString()).isEmpty());
}

void LoginTest::noSecondRequestWhileRunning()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    // The semaphore is shared so every copy of the handler refers to it. The handler blocks the
    // worker thread, which holds back the HTTP reply until release.
    auto gate = std::make_shared<QSemaphore>();
    m_server->setHandler([gate](const soap::Request &) {
        gate->acquire();
        return std::optional<QString>(QStringLiteral("001"));
    });
    Windows w(env.ctx);
    w.signIn(QStringLiteral("u1"), QStringLiteral("secret"));
    // The request is recorded before the handler blocks, so the count reaches 1 while the sign-in
    // is still running.
    QTRY_COMPARE(m_server->requests().size(), 1);
    QVERIFY(!w.form1.ui().sSpeedButton1->isEnabled());
    w.form1.sSpeedButton1Click(); // a handler reached anyway must not send again
    // This gives a second request time to arrive, if one were sent.
    QTest::qWait(100);
    gate->release();
    QTRY_COMPARE(env.prompts.last(), QStringLiteral("登陆失败，用户名或密码不正确。"));
    QVERIFY(w.form1.ui().sSpeedButton1->isEnabled());
    QCOMPARE(m_server->requests().size(), 1);
}

void LoginTest::keepsStartTimeBinding()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    answerLogon(QStringLiteral("000:a:b:c:d:e:f:g:1:1"));
    Windows w(env.ctx);
    TForm6 dialog(env.ctx);
    dialog.ui().Edit1->setText(QStringLiteral("192.0.2.1"));
    dialog.Button1Click();
    QCOMPARE(ReadServ(QStringLiteral("sid"), QString()), QStringLiteral("192.0.2.1"));
    w.signIn(QStringLiteral("u1"), QStringLiteral("secret"));
    QTRY_VERIFY(w.form2.isVisible());
    QCOMPARE(m_server->requests().size(), 1);
    // Bindings made from now on use the new address.
    QCOMPARE(businessServiceAddress(),
             QStringLiteral("http://192.0.2.1:%1/Talvex/services/IServerBusiness").arg(m_server->port()));
}

// No file is set on the server, so the version download gets a 404 page. The window still shows
// the local version, the logo and both boxes ticked, and it fetches only the top-level
// version.ini.
void LoginTest::showSequence()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    env.writeLogo();
    writeFile(conf::kVersion, versionFile(1, 3, 2, 0));
    Windows w(env.ctx);
    w.show();
    QVERIFY(env.prompts.shown.isEmpty());
    QCOMPARE(w.form1.ui().Label6->text(), QStringLiteral("V1.3.2.0"));
    QVERIFY(w.form1.ui().Label8->text().endsWith(QStringLiteral("Orvane机器人")));
    QVERIFY(!w.form1.ui().Image3->pixmap().isNull());
    QVERIFY(w.form1.ui().CheckBox1->isChecked() && w.form1.ui().CheckBox2->isChecked());
    QCOMPARE(m_server->fetchedPaths(), QStringList{QStringLiteral("/Talvex/update/version.ini")});
}

// Without res/logo.png, showing reports one prompt naming the file and stops there. No version
// label is set and no download starts.
void LoginTest::showSequenceWithoutLogo()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    Windows w(env.ctx);
    w.form1.show();
    QVERIFY(w.form1.isVisible());
    QCOMPARE(env.prompts.shown.size(), 1);
    QVERIFY(env.prompts.last().contains(QStringLiteral("res/logo.png")));
    QVERIFY(w.form1.ui().Label6->text().isEmpty()); // the rest of the showing was skipped
    QVERIFY(!w.form1.versionDownload().isRunning());
}

void LoginTest::versionCheck_data()
{
    QTest::addColumn<QString>("prod");
    QTest::addColumn<QByteArray>("published");
    QTest::addColumn<bool>("update");
    QTest::newRow("equal") << "" << versionFile(1, 3, 2, 0) << false;
    QTest::newRow("1.3.2.1") << "" << versionFile(1, 3, 2, 1) << true;
    QTest::newRow("1.4.0.0 in product folder") << "gold" << versionFile(1, 4, 0, 0) << true;
    QTest::newRow("1.3.1.9") << "gold" << versionFile(1, 3, 1, 9) << false;
}

void LoginTest::versionCheck()
{
    QFETCH(QString, prod);
    QFETCH(QByteArray, published);
    QFETCH(bool, update);
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    env.writeLogo();
    // The prod key is appended to the local version file so the client looks in that subfolder.
    writeFile(conf::kVersion, versionFile(1, 3, 2, 0) + "prod=" + prod.toLatin1() + "\r\n");
    const QString folder = prod.isEmpty() ? QString() : prod + u'/';
    m_server->setFile(QStringLiteral("/Talvex/update/") + folder + QStringLiteral("version.ini"), published);
    // A stand-in updater that leaves a mark when it runs.
    writeFile(QStringLiteral("relynx"), "#!/bin/sh\ntouch updater-ran\n");
    // The script must be executable by its owner so startDetached can really run it. When it runs,
    // it creates updater-ran.
    QFile::setPermissions(QStringLiteral("relynx"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Windows w(env.ctx);
    w.show();
    // The downloaded version file is saved as nversion.ini byte for byte.
    QFile copy(QStringLiteral("nversion.ini"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), published);
    if (update) {
        QCOMPARE(env.prompts.texts(), QStringList{QStringLiteral("检测到有新版本，需要升级！")});
        // The updater is started from the program folder's path and the application is asked to
        // quit once. QTRY waits for the script to leave its mark.
        QCOMPARE(env.desktop.started, QStringList{env.ctx.programFile(QStringLiteral("relynx"))});
        QCOMPARE(env.desktop.quits, 1);
        QTRY_VERIFY(QFile::exists(QStringLiteral("updater-ran")));
    } else {
        QVERIFY(env.prompts.shown.isEmpty());
        QVERIFY(env.desktop.started.isEmpty());
        QCOMPARE(env.desktop.quits, 0);
    }
}

// No updater file exists, so the update prompt is followed by an error prompt naming it, and the
// quit still happens.
void LoginTest::updaterMissingIsReported()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    env.writeLogo();
    m_server->setFile(QStringLiteral("/Talvex/update/version.ini"), versionFile(2, 0, 0, 0));
    Windows w(env.ctx);
    w.show();
    QCOMPARE(env.prompts.shown.size(), 2);
    QCOMPARE(env.prompts.shown[0].text, QStringLiteral("检测到有新版本，需要升级！"));
    QCOMPARE(env.prompts.shown[1].kind, Prompts::Kind::Error);
    QVERIFY(env.prompts.shown[1].text.contains(QStringLiteral("relynx")));
    QCOMPARE(env.desktop.quits, 1);
}

void LoginTest::errorPageKeepsLocalCopy()
{
    m_server = std::make_unique<FakeBusinessServer>(); // the version file answers 404 with a page
    TestEnv env(m_server->port());
    env.writeLogo();
    const QByteArray local = versionFile(1, 0, 0, 0);
    writeFile(QStringLiteral("nversion.ini"), local);
    Windows w(env.ctx);
    w.show();
    QFile copy(QStringLiteral("nversion.ini"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), local);
    QVERIFY(env.prompts.shown.isEmpty());

    // Unreachable: the last good copy still decides.
    copy.close();
    // A newer local copy and a closed port make the failed download fall back to this file, which
    // asks for the update.
    writeFile(QStringLiteral("nversion.ini"), versionFile(9, 0, 0, 0));
    WriteServ(QStringLiteral("pt"), QString::number(closedPort()));
    // Hiding and showing again repeats the whole show sequence against the new port.
    w.form1.hide();
    w.show();
    QCOMPARE(env.prompts.texts().value(0), QStringLiteral("检测到有新版本，需要升级！"));
}

// A non-numeric minor gives one error prompt, and neither the updater nor a quit follows.
void LoginTest::nonIntegerVersionStartsNothing()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    env.writeLogo();
    m_server->setFile(QStringLiteral("/Talvex/update/version.ini"), "[version]\nmajor=2\nminor=x\n");
    Windows w(env.ctx);
    w.show();
    QCOMPARE(env.prompts.shown.size(), 1);
    QCOMPARE(env.prompts.shown[0].kind, Prompts::Kind::Error);
    QVERIFY(env.desktop.started.isEmpty());
    QCOMPARE(env.desktop.quits, 0);
}

void LoginTest::links()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    Windows w(env.ctx);
    TForm6 dialog(env.ctx);
    w.form1.setServerDialog(&dialog);
    // Nothing configured: the links' empty defaults.
    w.form1.ui().Label4->click();
    w.form1.ui().Label5->click();
    QCOMPARE(env.desktop.opened,
             (QStringList{QString(), QStringLiteral("http://im.orvane.example/msgrd?V=1&uin=")}));
    // Enciphers each value the way the program stores its settings.
    const auto store = [&env](const QString &key, const QString &value) {
        ini::write(conf::kMyConf, QStringLiteral("myconf"), key,
                   EncodeStoredValue(value, env.keys.storedValueKey, env.keys.fallbackKey));
    };
    store(QStringLiteral("home"), QStringLiteral("http://home.example/"));
    store(QStringLiteral("salecode"), QStringLiteral("8001"));
    w.form1.ui().Label4->click();
    w.form1.ui().Label5->click();
    QCOMPARE(env.desktop.opened.mid(2),
             (QStringList{QStringLiteral("http://home.example/"),
                          QStringLiteral("http://im.orvane.example/msgrd?V=1&uin=8001")}));
    // A stored value that is not enciphered text is reported; nothing opens.
    ini::write(conf::kMyConf, QStringLiteral("myconf"), QStringLiteral("home"), QStringLiteral("not-hex"));
    w.form1.ui().Label4->click();
    // The unreadable home value opens nothing, so the count stays at the four earlier targets.
    QCOMPARE(env.desktop.opened.size(), 4);
    QCOMPARE(env.prompts.shown.last().kind, Prompts::Kind::Error);

    // The server dialog opens without being modal.
    w.form1.ui().Label9->click();
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isModal());
}

void LoginTest::closeAsks()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    Windows w(env.ctx);
    w.form1.show();
    // The answers are used in order. The first click gets No and changes nothing, and the second
    // gets Yes, which hides the window and quits once.
    env.prompts.answers = {Prompts::Answer::No, Prompts::Answer::Yes};
    w.form1.sImage1Click();
    QCOMPARE(env.prompts.last(), QStringLiteral("确认要退出吗?"));
    QVERIFY(w.form1.isVisible());
    QCOMPARE(env.desktop.quits, 0);
    w.form1.sImage1Click();
    QVERIFY(!w.form1.isVisible());
    QCOMPARE(env.desktop.quits, 1);
}

void LoginTest::enterMovesToPassword()
{
    m_server = std::make_unique<FakeBusinessServer>();
    TestEnv env(m_server->port());
    Windows w(env.ctx);
    w.form1.show();
    // The window must be active for focus changes to take effect. Return in the user field then
    // moves focus to the password field.
    QApplication::setActiveWindow(&w.form1);
    w.form1.Edit1()->setFocus();
    QTest::keyClick(w.form1.Edit1(), Qt::Key_Return);
    QTRY_VERIFY(w.form1.Edit2()->hasFocus());
}

// The caller owns the returned object.
QObject *makeLoginTest()
{
    return new LoginTest;
}

#include "tst_login.moc"
