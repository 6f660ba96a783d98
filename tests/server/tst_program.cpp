// The talvex program itself: settings, start-up refusals, the operator
// command line, demo-seed, clean shutdown, secrets kept out of logs and
// store, and the description read by another SOAP toolkit.
#include "Des.h"
#include "IServerBusiness.h"
#include "serverFixture.h"
#include "sqliteStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the built talvex binary as a child process and checks it from outside. It covers settings
// refused at start-up, a port already taken, a full serve session driven through the admin
// subcommands and the SOAP client, and demo-seed on an empty and then a filled store. A python
// zeep script also calls each operation against an in-process ServerUnderTest. talvex() runs one
// command, feeds it stdin, waits, and gathers the exit code and both output streams. enc()
// encrypts request fields with the key the server accepts. Stores, token files and publish
// directories live in a QTemporaryDir, so runs share no state.
const QString kKey = u"h_Tupqe_"_s;

// Returns plain encrypted under kKey as DesEncryptHex text, the form in which the service
// operations take their encrypted arguments.
QString enc(const QString &plain)
{
    return DesEncryptHex(plain, kKey);
}

// Outcome of one talvex() run; exitCode stays -1 unless the process ended normally.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Closing stdin right after writing stdinData means a command reading a password from stdin sees
// end of input instead of blocking; the wait is capped at 30 seconds.
Run talvex(const QStringList &args, const QByteArray &stdinData = {})
{
    QProcess p;
    p.start(QStringLiteral(TALVEX_BINARY), args);
    p.write(stdinData);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // A crash or kill maps to -1, so a test expecting exit code 0, 1 or 2 cannot pass on an
    // abnormal end.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Returns the whole file, or an empty array when it cannot be opened, so a journal or WAL file
// that does not exist adds nothing to the scanned bytes.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class ProgramTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row appends args to a valid base command line and names a fragment the error must
    // contain: an out-of-range port, a listen value that is no address, an unknown flag, a missing
    // settings file, an empty key given as --request-key=, and an unreadable hash-limits value.
    void refusesToStartOnABadSetting_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("port out of range")
            << QStringList{u"--http-port"_s, u"99999"_s} << u"bad value \"99999\""_s;
        QTest::newRow("listen not an address") << QStringList{u"--listen"_s, u"nowhere"_s} << u"for listen"_s;
        QTest::newRow("unknown flag")
            << QStringList{u"--colour"_s, u"red"_s} << u"unknown setting \"colour\""_s;
        QTest::newRow("missing settings file")
            << QStringList{u"--config"_s, u"/nonexistent/talvex.ini"_s} << u"cannot read the settings file"_s;
        QTest::newRow("empty request key")
            << QStringList{u"--request-key="_s} << u"request key must not be empty"_s;
        QTest::newRow("bad hash limits")
            << QStringList{u"--pwhash-limits"_s, u"none"_s} << u"pwhash-limits"_s;
    }

    void refusesToStartOnABadSetting()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The base line points store, token file and publish directory into the temporary
        // directory, so only the row's appended args can cause the refusal.
        const Run r =
            talvex(QStringList{u"serve"_s, u"--store"_s, dir.filePath(u"s.db"_s), u"--admin-token-file"_s,
                               dir.filePath(u"t"_s), u"--publish"_s, dir.filePath(u"p"_s)} +
                   args);
        // Exit code 1 is the start-up refusal; the message must carry both the common prefix and
        // the row's fragment.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(u"cannot start: "_s + QString()) &&
                     r.err.contains(message.toUtf8()),
                 r.err.constData());
    }

    void refusesABusyPort()
    {
        QTcpServer busy;
        QVERIFY(busy.listen(QHostAddress::LocalHost, 0));
        QTemporaryDir dir;
        const Run r = talvex({u"serve"_s, u"--http-port"_s, QString::number(busy.serverPort()), u"--store"_s,
                              dir.filePath(u"s.db"_s), u"--admin-token-file"_s, dir.filePath(u"t"_s),
                              u"--publish"_s, dir.filePath(u"p"_s)});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("cannot listen on 127.0.0.1 port"), r.err.constData());
    }

    // One server process end to end: start from a settings file, check the token file's mode,
    // drive admin commands, use the SOAP client as a user, stop with SIGTERM, then scan the log
    // and store files for the three passwords.
    void servesOperatesAndStopsCleanlyKeepingPasswordsSecret()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(u"talvex.ini"_s);
        QFile ini(config);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Port 0 for both listeners lets the system choose free ports; the real HTTP port is read
        // back from the log below.
        ini.write("[talvex]\nhttp-port=0\nrobot-port=0\npwhash-limits=min\nstore=" +
                  dir.filePath(u"talvex.db"_s).toUtf8() + "\npublish=" + dir.filePath(u"pub"_s).toUtf8() +
                  "\nadmin-token-file=" + dir.filePath(u"admin.token"_s).toUtf8() + "\n");
        ini.close();
        QProcess server;
        // Making stderr the read channel lets waitForReadyRead below wake on log lines.
        server.setReadChannel(QProcess::StandardError);
        // Kills and reaps the server when a failed check returns early; after the SIGTERM stop the
        // process has already ended.
        const auto reap = qScopeGuard([&] {
            server.kill();
            server.waitForFinished();
        });
        server.start(QStringLiteral(TALVEX_BINARY),
                     {u"serve"_s, u"--config"_s, config, u"--listen"_s, u"127.0.0.1"_s});
        QByteArray log;
        static const QRegularExpression listening(u"listening on http://127.0.0.1:(\\d+)"_s);
        QRegularExpressionMatch m;
        // Collects stderr until the listening line appears, giving up when 10 seconds pass without
        // output; the captured port is the one actually bound.
        while (!(m = listening.match(QString::fromUtf8(log))).hasMatch() && server.waitForReadyRead(10000))
            log += server.readAllStandardError();
        QVERIFY2(m.hasMatch(), log.constData());
        const QString url = u"http://127.0.0.1:"_s + m.captured(1);
        struct stat st = {};
        // The admin token file must be readable and writable by its owner only, mode 0600.
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(u"admin.token"_s)).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);

        // Each admin command reads the same settings file and talks to the running server at url.
        const QStringList adminArgs{u"admin"_s, u"--config"_s, config, u"--url"_s, url};
        const QStringList secrets{u"Pw-Admin-777"_s, u"Pw-Reg-888"_s, u"Pw-New-999"_s};
        // The password arrives on stdin with a trailing newline, keeping it off the command line.
        Run r = talvex(adminArgs + QStringList{u"user"_s, u"add"_s, u"gina0001"_s, u"--level"_s, u"2"_s,
                                               u"--password-stdin"_s},
                       secrets[0].toUtf8() + "\n");
        QVERIFY2(r.exitCode == 0, r.err.constData());
        r = talvex(adminArgs + QStringList{u"call"_s, u"open"_s, u"--kind"_s, u"白银"_s, u"--direction"_s,
                                           u"buy"_s, u"--open"_s, u"3400"_s, u"--min-level"_s, u"2"_s});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        r = talvex(adminArgs +
                   QStringList{u"notice"_s, u"publish"_s, u"--title"_s, u"T"_s, u"--content"_s, u"C"_s});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        r = talvex(adminArgs + QStringList{u"list"_s, u"users"_s});
        QCOMPARE(r.exitCode, 0);
        // list users prints tab-separated rows; this row must show the user enabled at level 2.
        QVERIFY(r.out.contains("gina0001\tyes\t2\t"));
        QCOMPARE(talvex(adminArgs + QStringList{u"user"_s, u"enable"_s}).exitCode, 2); // missing user id
        // An unknown user id fails the operation itself with exit 1, distinct from the usage error
        // (2) above; help needs no server and exits 0.
        QCOMPARE(talvex(adminArgs + QStringList{u"user"_s, u"enable"_s, u"nobody01"_s}).exitCode, 1);
        QCOMPARE(talvex({u"admin"_s, u"help"_s}).exitCode, 0);

        // true binds in description mode: the client first reads the ?wsdl document at this
        // address.
        IServerBusinessRef service =
            BindBusinessService(true, url + u"/Talvex/services/IServerBusiness?wsdl"_s);
        const QString reply = service->logonAuthN(u"gina0001"_s, enc(secrets[0]), u"10.0.0.2"_s);
        // A successful sign-in reply begins with 000 and its fields are colon-separated.
        QVERIFY2(reply.startsWith(u"000:"), qPrintable(reply));
        // Fields 3 and 8 of the reply are joined and, encrypted, become the argument the
        // trade-point and notice calls take; the call opened above with min level 2 must be
        // visible to this level-2 user.
        const QString scopeLevel = reply.split(u':')[3] + reply.split(u':')[8];
        QVERIFY(service->getTradePoints(enc(scopeLevel)).contains(u"白银"_s));
        QVERIFY(service->getAnnouncement(enc(scopeLevel)).contains(u"\"title\":\"T\""_s));
        // Registration document whose plain password is the second secret; registerUser answers 1
        // when it is accepted.
        const QString doc =
            uR"({"userid":"henry001","username":"","qq":"1","mobile":"","phone":"","email":"",)"
            uR"("userpwd":"Pw-Reg-888","salecode":"1111","productid":"","orgno":"","status":"1",)"
            uR"("roleid":"5","level":"0","expiredate":"2030-01-01 00:00:00","creattime":""})"_s;
        QCOMPARE(service->registerUser(enc(doc)), 1);
        // alterPwd answers 0 here, and the new password must then sign in.
        QCOMPARE(service->alterPwd(u"henry001"_s, enc(secrets[1]), enc(secrets[2])), 0);
        QVERIFY(service->logonAuthN(u"henry001"_s, enc(secrets[2]), u"10.0.0.3"_s).startsWith(u"000:"));

        ::kill(pid_t(server.processId()), SIGTERM);
        // SIGTERM must end the server normally with code 0 within 10 seconds; the remaining stderr
        // is appended so the checks below see the whole log.
        QVERIFY(server.waitForFinished(10000));
        log += server.readAllStandardError();
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        QVERIFY2(log.contains("shutting down on signal") && log.contains("stopped"), log.constData());
        QVERIFY(log.contains("signed in gina0001"));
        // The database file and any rollback journal or write-ahead log are scanned together,
        // since recent writes may still sit in the side files.
        QByteArray stored = fileBytes(dir.filePath(u"talvex.db"_s)) +
                            fileBytes(dir.filePath(u"talvex.db-journal"_s)) +
                            fileBytes(dir.filePath(u"talvex.db-wal"_s));
        // Finding the user id proves the scan reads real store content, so the missing secrets
        // below are meaningful.
        QVERIFY(stored.contains("gina0001"));
        // No password may appear in the log or the store, either as raw bytes or as hexadecimal
        // text.
        for (const QString &secret : secrets) {
            QVERIFY2(!log.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY2(!stored.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY2(!stored.contains(secret.toUtf8().toHex()), qPrintable(secret));
        }
    }

    // Runs demo-seed twice on one store: the first run fills it and prints the generated password,
    // and the second must exit 1 because the store already holds data. The store is then opened
    // directly to check the seeded account, its hash and what it sees.
    void demoSeedFillsAnEmptyStoreOnce()
    {
        QTemporaryDir dir;
        const QString store = dir.filePath(u"demo.db"_s);
        Run r = talvex({u"demo-seed"_s, u"--store"_s, store, u"--pwhash-limits"_s, u"min"_s});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        static const QRegularExpression pw(u"password: (\\S+)"_s);
        const QString password = pw.match(QString::fromUtf8(r.out)).captured(1);
        QVERIFY(!password.isEmpty());
        QVERIFY(r.out.contains("user id: demouser"));
        r = talvex({u"demo-seed"_s, u"--store"_s, store, u"--pwhash-limits"_s, u"min"_s});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("already holds data"));
        SqliteStore opened(store);
        const Account a = *opened.findAccount(u"demouser"_s);
        QVERIFY(a.enabled);
        QCOMPARE(a.level, u"2"_s);
        QCOMPARE(a.rights, u"123456"_s);
        QVERIFY(passwords::verify(a.passwordHash, password));
        // Scope of the account at level rank 2, up to 100 calls: at least three, with status 0
        // first and then status 1, in line with the open-first order the store tests check.
        const QList<TradeCall> calls = opened.callsFor(a.scope, 2, 100);
        QVERIFY(calls.size() >= 3);
        QCOMPARE(calls[0].status, 0);
        QCOMPARE(calls[1].status, 1);
        QVERIFY(!opened.noticesFor(a.scope, 2, 100).isEmpty());
    }

    // Finds a python3 that can import zeep, trying the system interpreter first, and skips when
    // none can. ZEEP_CHECK_SCRIPT then gets the description URL and encrypted arguments for an
    // in-process server, and prints one JSON object keyed by operation name.
    void anotherSoapToolkitCallsEveryOperationFromTheDescription()
    {
        // Debian's interpreter carries python3-zeep; a python3 earlier on PATH may not.
        QString python;
        for (const QString &candidate : {u"/usr/bin/python3"_s, u"python3"_s}) {
            QProcess probe;
            probe.start(candidate, {u"-c"_s, u"import zeep"_s});
            if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
                probe.exitCode() == 0) {
                python = candidate;
                break;
            }
        }
        if (python.isEmpty()) QSKIP("python3-zeep is not installed (scripts/install-deps installs it)");
        ServerUnderTest server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // Account with scope main, level 1 and password zeep-old-1; main1 below is that scope and
        // level joined.
        server.addAccount(makeAccount(u"ivan0001"_s, u"main"_s, u"1"_s), u"zeep-old-1"_s);
        const QString doc =
            uR"({"userid":"zeepuser","username":"z","qq":"1","mobile":"13700000000","userpwd":"zeep-pw-1"})"_s;
        QProcess py;
        py.start(python, {QStringLiteral(ZEEP_CHECK_SCRIPT), server.serviceUrl() + u"?wsdl"_s, u"ivan0001"_s,
                          enc(u"zeep-old-1"_s), enc(u"main1"_s), enc(doc), enc(u"zeep-old-1"_s),
                          enc(u"zeep-new-1"_s)});
        QVERIFY(py.waitForFinished(60000));
        QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
        const QJsonObject o = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
        // Exactly eleven keys, so a missing or extra operation in the script's output fails.
        QCOMPARE(o.size(), 11);
        QCOMPARE(o[u"authSmKaptcha"_s].toInt(), 2);
        QVERIFY(o[u"logonAuthN"_s].toString().startsWith(u"000:"));
        // The list operations return JSON text that must parse as an array, even when it is empty.
        QVERIFY(QJsonDocument::fromJson(o[u"getAnnouncement"_s].toString().toUtf8()).isArray());
        QVERIFY(QJsonDocument::fromJson(o[u"getAnnouncementN"_s].toString().toUtf8()).isArray());
        QVERIFY(QJsonDocument::fromJson(o[u"getTradePoints"_s].toString().toUtf8()).isArray());
        QCOMPARE(o[u"registerUser"_s].toInt(), 1);
        QCOMPARE(o[u"existMobile"_s].toInt(), 1);
        QCOMPARE(o[u"alterUserNick"_s].toInt(), 0);
        QCOMPARE(o[u"alterPwd"_s].toInt(), 0);
        QVERIFY(o[u"logonAuth"_s].toString().startsWith(u"000:"));
        QCOMPARE(o[u"userNotChat"_s].toInt(), 0);
    }
};

// Factory for the shared main in tst_server.cpp, which runs each test object in turn.
std::unique_ptr<QObject> makeProgramTest()
{
    return std::make_unique<ProgramTest>();
}

#include "tst_program.moc"
