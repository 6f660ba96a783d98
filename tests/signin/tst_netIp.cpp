/*
 * Tests the server-address dialog TForm6: Button1 trims the typed text and saves it as sid, blank
 * text is refused with a prompt, Button2 hides the dialog without saving, and a failed write
 * reports an error. Each test builds a TestEnv on port 8080, shows the dialog, fills Edit1 and
 * clicks a button. It then checks the prompts recorded in env.prompts and the values read back
 * through ReadServ. makeNetIpTest returns a new heap instance for its caller to own.
 */
#include "myConfUtil.h"
#include "netIp.h"
#include "testEnv.h"
#include "tests.h"
#include "ui_netIp.h"

#include <QTest>

class NetIpTest : public QObject
{
    Q_OBJECT
private slots:
    void save_data();
    void save();
    void cancelKeepsText();
    void writeFailureKeepsDialogOpen();
};

void NetIpTest::save_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("message");
    QTest::newRow("only blanks") << " \t "
                                 << "127.0.0.1"
                                 << "请输入正确的服务器地址";
    QTest::newRow("empty") << ""
                           << "127.0.0.1"
                           << "请输入正确的服务器地址";
    QTest::newRow("trimmed") << "  srv.example \t"
                             << "srv.example"
                             << "设置成功！";
    QTest::newRow("address") << "10.0.0.9"
                             << "10.0.0.9"
                             << "设置成功！";
}

void NetIpTest::save()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QString, message);
    TestEnv env(8080);
    TForm6 dialog(env.ctx);
    dialog.showOver(nullptr);
    dialog.ui().Edit1->setText(typed);
    dialog.ui().Button1->click();
    QCOMPARE(env.prompts.texts(), QStringList{message});
    QCOMPARE(ReadServ(QStringLiteral("sid"), QString()), saved);
    // No row has saved equal to message, so this reduces to one rule: the dialog stays open
    // exactly when the prompt is not the success text, which leaves refused input on screen to be
    // corrected.
    QCOMPARE(dialog.isVisible(), saved != message && message != QStringLiteral("设置成功！"));
    // Saving writes only sid, so pt keeps the 8080 the environment was built with.
    QCOMPARE(ReadServ(QStringLiteral("pt"), QString()), QStringLiteral("8080"));
}

void NetIpTest::cancelKeepsText()
{
    TestEnv env(8080);
    TForm6 dialog(env.ctx);
    dialog.showOver(nullptr);
    dialog.ui().Edit1->setText(QStringLiteral("10.9.9.9"));
    dialog.ui().Button2->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(ReadServ(QStringLiteral("sid"), QString()), QStringLiteral("127.0.0.1"));
    dialog.showOver(nullptr);
    QCOMPARE(dialog.ui().Edit1->text(), QStringLiteral("10.9.9.9"));
    // Cancel neither writes nor prompts, yet reopening shows the unsaved text still in the edit.
    QVERIFY(env.prompts.shown.isEmpty());
}

void NetIpTest::writeFailureKeepsDialogOpen()
{
    TestEnv env(8080);
    // A folder in the file's place cannot be written, even by root.
    QFile::remove(conf::kServer);
    QDir().mkpath(conf::kServer);
    TForm6 dialog(env.ctx);
    dialog.showOver(nullptr);
    dialog.ui().Edit1->setText(QStringLiteral("10.0.0.9"));
    dialog.ui().Button1->click();
    // The error must be the only prompt, so no success message may follow the failed write.
    QCOMPARE(env.prompts.shown.size(), 1);
    QCOMPARE(env.prompts.shown[0].kind, Prompts::Kind::Error);
    QVERIFY(env.prompts.last().contains(QStringLiteral("Unable to write to")));
    QVERIFY(dialog.isVisible());
    // The typed address survives the failure, so the user can retry without typing it again.
    QCOMPARE(dialog.ui().Edit1->text(), QStringLiteral("10.0.0.9"));
}

QObject *makeNetIpTest()
{
    return new NetIpTest;
}

#include "tst_netIp.moc"
