/*
 * Drives the sign-in, registration and update-check forms against a live talvex server, which is
 * skipped when TALVEX_BINARY is not defined at build time. initTestCase runs first: it seeds a
 * store in a temporary folder and reads the demo user id and password from the seed output. It
 * then starts the server on port 0 and learns the real port from its log. Every test builds a
 * TestEnv on that port. The store is shared across tests for the whole run, and cleanupTestCase
 * stops the server.
 */
#include "adduser.h"
#include "login.h"
#include "mainForm.h"
#include "testEnv.h"
#include "tests.h"
#include "ui_adduser.h"
#include "ui_login.h"
#include "ui_mainForm.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Sign-in and registration against the real server, started on an ephemeral
// port with a freshly seeded store.
class RealServerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void signIn_data();
    void signIn();
    void registerThenSignIn();
    void publishedVersion();

private:
    // Holds the store, the publish folder and the admin token file. All three are deleted when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    QProcess m_talvex;
    // Stays 0 until the server's listening line is parsed. initTestCase fails if it is still 0, so
    // the tests never run against port 0.
    quint16 m_port = 0;
    QString m_user;
    QString m_password;
};

void RealServerTest::initTestCase()
{
#ifndef TALVEX_BINARY
    QSKIP("the talvex server is not part of this build");
#else
    const QString talvex = QStringLiteral(TALVEX_BINARY);
    const QString store = m_dir.filePath(QStringLiteral("talvex.db"));
    // Both the seed and the serve commands get these options, so the server opens the store the
    // seed command just filled.
    const QStringList common = {QStringLiteral("--store"), store, QStringLiteral("--pwhash-limits"),
                                QStringLiteral("min")};
    QProcess seed;
    seed.start(talvex, QStringList{QStringLiteral("demo-seed")} + common);
    QVERIFY(seed.waitForFinished(30000));
    QCOMPARE(seed.exitCode(), 0);
    const QString out = QString::fromUtf8(seed.readAllStandardOutput());
    m_user = QRegularExpression(QStringLiteral("user id: (\\S+)")).match(out).captured(1);
    m_password = QRegularExpression(QStringLiteral("password: (\\S+)")).match(out).captured(1);
    QVERIFY2(!m_user.isEmpty() && !m_password.isEmpty(), qPrintable(out));

    QDir(m_dir.path()).mkpath(QStringLiteral("publish"));
    // The listening line is matched on the merged output, so it is found whichever channel the
    // server writes it to.
    m_talvex.setProcessChannelMode(QProcess::MergedChannels);
    m_talvex.start(
        talvex, QStringList{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                            QStringLiteral("--http-port"), QStringLiteral("0"),
                            QStringLiteral("--robot-port"), QStringLiteral("0"), QStringLiteral("--publish"),
                            m_dir.filePath(QStringLiteral("publish")), QStringLiteral("--admin-token-file"),
                            m_dir.filePath(QStringLiteral("admin.token"))} +
                    common);
    QVERIFY(m_talvex.waitForStarted());
    const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    QByteArray log;
    while (m_port == 0 && m_talvex.waitForReadyRead(15000)) {
        log += m_talvex.readAll();
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(log));
        if (m.hasMatch()) m_port = quint16(m.captured(1).toUInt());
    }
    QVERIFY2(m_port != 0, log.constData());
#endif
}

void RealServerTest::cleanupTestCase()
{
    if (m_talvex.state() != QProcess::NotRunning) {
        // The server is asked to stop first and is killed only if it is still running after 5 s.
        m_talvex.terminate();
        if (!m_talvex.waitForFinished(5000)) m_talvex.kill();
    }
}

void RealServerTest::signIn_data()
{
    QTest::addColumn<bool>("rightPassword");
    QTest::newRow("demo account") << true;
    QTest::newRow("wrong password") << false;
}

void RealServerTest::signIn()
{
    QFETCH(bool, rightPassword);
    TestEnv env(m_port);
    TForm1 form1(env.ctx);
    TForm2 form2(env.ctx);
    // form1 is given form2 and its Edit1. The test expects a good sign-in to show form2 and put
    // the "000:"-prefixed reply text into that edit.
    form1.setMainWindow(&form2, form2.Edit1());
    form1.ui().Edit1->setText(m_user);
    // Appending one character is enough to make the password wrong.
    form1.ui().Edit2->setText(rightPassword ? m_password : m_password + u'x');
    form1.ui().sSpeedButton1->click();
    if (rightPassword) {
        QTRY_VERIFY_WITH_TIMEOUT(form2.isVisible(), 15000);
        QVERIFY(form2.Edit1()->text().startsWith(QStringLiteral("000:")));
        QVERIFY(form2.Edit1()->text().endsWith(u':' + m_user + QStringLiteral(":10.1.2.3")));
        QCOMPARE(form2.ui().userinfo->text(),
                 QStringLiteral("用户名：") + m_user + QStringLiteral(" 等级：VIP用户"));
        QVERIFY(env.prompts.shown.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(env.prompts.last(), QStringLiteral("登陆失败，用户名或密码不正确。"),
                                  15000);
        QVERIFY(!form2.isVisible());
    }
}

void RealServerTest::registerThenSignIn()
{
    TestEnv env(m_port);
    TForm1 form1(env.ctx);
    TForm2 form2(env.ctx);
    TForm3 form3(env.ctx);
    form1.setMainWindow(&form2, form2.Edit1());
    form3.setSignInFields(form1.Edit1(), form1.Edit2());
    form3.open();
    auto &ui = form3.ui();
    ui.userId->setText(QStringLiteral("新用户01"));
    ui.usernick->setText(QStringLiteral("小白"));
    ui.pwd->setText(QStringLiteral("secret1"));
    ui.pwd2->setText(QStringLiteral("secret1"));
    ui.qq->setText(QStringLiteral("123456"));
    form3.btnRegisterClick();
    QTRY_COMPARE_WITH_TIMEOUT(env.prompts.last(), QStringLiteral("用户注册成功"), 15000);
    QCOMPARE(form1.Edit1()->text(), QStringLiteral("新用户01"));

    form3.open();
    // The fields are unchanged, so the same user id is sent again. The server already holds it
    // from the first attempt and must refuse it.
    form3.btnRegisterClick();
    QTRY_COMPARE_WITH_TIMEOUT(env.prompts.last(), QStringLiteral("用户ID已存在，请使用别的用户ID"), 15000);

    form1.ui().sSpeedButton1->click();
    QTRY_VERIFY_WITH_TIMEOUT(form2.isVisible(), 15000);
    QVERIFY(form2.ui().userinfo->text().startsWith(QStringLiteral("用户名：新用户01 等级：")));
}

void RealServerTest::publishedVersion()
{
    TestEnv env(m_port);
    env.writeLogo();
    QFile published(m_dir.filePath(QStringLiteral("publish/version.ini")));
    QVERIFY(published.open(QIODevice::WriteOnly));
    // The published version is 1.1.0.0. The test expects it to count as newer than the one the
    // environment reports installed, so the check asks for an upgrade.
    published.write("[version]\r\nmajor=1\r\nminor=1\r\nrelease=0\r\nbuild=0\r\n");
    published.close();
    TForm1 form1(env.ctx);
    // The spy is attached before show(), so a download that finishes quickly cannot emit complete
    // unobserved.
    QSignalSpy done(&form1.versionDownload(), &VersionDownload::complete);
    form1.show();
    QVERIFY(done.wait(15000));
    QCOMPARE(done.at(0).at(0).toBool(), true);
    // No updater is installed in this folder: that is reported, and the client ends all the same.
    QCOMPARE(env.prompts.texts().value(0), QStringLiteral("检测到有新版本，需要升级！"));
    QCOMPARE(env.prompts.shown.size(), 2);
    QCOMPARE(env.desktop.quits, 1);
}

QObject *makeRealServerTest()
{
    return new RealServerTest;
}

#include "tst_realServer.moc"
