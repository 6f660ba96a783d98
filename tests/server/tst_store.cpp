// The SQLite store, its migrations and the audience rule it shares with the publisher.
#include "audience.h"
#include "publisher.h"
#include "serverFixture.h"
#include "sqliteStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Tests SqliteStore against real database files, in a fresh QTemporaryDir per test function. Tests
// open the store at path() and sometimes reopen it, or first edit the file through a plain
// QSqlDatabase connection. They check schema creation and migration, refusal of a newer schema,
// quoting of SQL text, sessions and chat, and the order of calls and notices. They also check that
// the store's visibility query gives the same answer as Publisher::mayView.
class StoreTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each one gets an empty directory and a new store file.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void freshStoreHasLatestSchemaAndKeepsData()
    {
        {
            SqliteStore store(path());
            QCOMPARE(store.schemaVersion(), SqliteStore::latestSchemaVersion());
            QVERIFY(store.isEmpty());
            QVERIFY(store.addAccount(makeAccount(u"alice01"_s)));
            QVERIFY(!store.addAccount(makeAccount(u"alice01"_s))); // taken
        }
        // Reopening after the first store closed shows the schema is kept and the account
        // survived.
        SqliteStore again(path());
        QCOMPARE(again.schemaVersion(), SqliteStore::latestSchemaVersion());
        QCOMPARE(again.findAccount(u"alice01"_s)->nickname, u"nick-alice01"_s);
        QVERIFY(!again.isEmpty());
    }

    // Writes a version-1 schema and one row by hand; SqliteStore must upgrade the file to the
    // latest version, keep the row, and read chatDenied, which the v1 table lacks, as false.
    void migratesAnOlderStoreForward()
    {
        {
            // A store as the first released schema left it, with one account.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"v1"_s);
            db.setDatabaseName(path());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"CREATE TABLE schema_version (version INTEGER NOT NULL)"_s));
            QVERIFY(q.exec(u"INSERT INTO schema_version VALUES (1)"_s));
            QVERIFY(q.exec(
                u"CREATE TABLE accounts (user_id TEXT PRIMARY KEY, nickname TEXT NOT NULL, "
                "password_hash TEXT NOT NULL, qq TEXT NOT NULL, mobile TEXT NOT NULL, sale_code TEXT NOT "
                "NULL, product_id TEXT NOT NULL, org_no TEXT NOT NULL, status INTEGER NOT NULL, role TEXT "
                "NOT NULL, level TEXT NOT NULL, rights TEXT NOT NULL, scope TEXT NOT NULL, expiry TEXT NOT "
                "NULL, created TEXT NOT NULL)"_s));
            QVERIFY(q.exec(
                u"INSERT INTO accounts VALUES ('olduser1','old','h','1','','','','',1,'5','2','1','main','',"
                "'2020-01-01T00:00:00Z')"_s));
            db.close();
        }
        // Called only after the block ends, because Qt removes a connection cleanly only once no
        // QSqlDatabase object still uses it; SqliteStore then opens the same file.
        QSqlDatabase::removeDatabase(u"v1"_s);
        SqliteStore store(path());
        QCOMPARE(store.schemaVersion(), SqliteStore::latestSchemaVersion());
        const std::optional<Account> a = store.findAccount(u"olduser1"_s);
        QVERIFY(a);
        QCOMPARE(a->level, u"2"_s);
        QCOMPARE(a->chatDenied, false);
    }

    // Creates a store, then raises its recorded version to 99 by hand; opening it must throw
    // StoreError.
    void refusesAStoreFromANewerProgram()
    {
        {
            SqliteStore store(path());
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"newer"_s);
            db.setDatabaseName(path());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"UPDATE schema_version SET version = 99"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"newer"_s);
        QVERIFY_THROWS_EXCEPTION(StoreError, SqliteStore{path()});
    }

    // An id full of quote and statement syntax is stored and found as plain text; an always-true
    // string finds nothing, and the table still holds one row.
    void sqlMetacharactersAreData()
    {
        SqliteStore store(path());
        const QString evil = u"x'); DROP TABLE accounts; --"_s;
        QVERIFY(store.addAccount(makeAccount(evil)));
        QVERIFY(!store.findAccount(u"x' OR '1'='1"_s));
        QCOMPARE(store.findAccount(evil)->userId, evil);
        QCOMPARE(store.listAccounts().size(), 1);
    }

    void sessionsLinkKeysAndChat()
    {
        SqliteStore store(path());
        store.addAccount(makeAccount(u"bobby01"_s, u"north"_s, u"2"_s));
        // Two sessions for one user under key1 and key2; a link resolves only for the exact user
        // and key pair.
        store.startSession({u"bobby01"_s, u"key1"_s, u"10.0.0.1"_s, u"127.0.0.1"_s, {}});
        store.startSession({u"bobby01"_s, u"key2"_s, u"10.0.0.1"_s, u"127.0.0.1"_s, {}});
        const std::optional<SessionAccount> s = store.accountForLink(u"bobby01"_s, u"key1"_s);
        QVERIFY(s);
        QCOMPARE(s->nickname, u"nick-bobby01"_s);
        QCOMPARE(s->scope, u"north"_s);
        QCOMPARE(s->level, u"2"_s);
        QCOMPARE(s->rights, u"123456"_s);
        QVERIFY(!store.accountForLink(u"bobby01"_s, u"nokey"_s));
        QVERIFY(!store.accountForLink(u"other01"_s, u"key1"_s));
        // A second end of the same session returns false; the other session keeps the user live.
        QVERIFY(store.endSession(u"bobby01"_s, u"key1"_s));
        QVERIFY(!store.endSession(u"bobby01"_s, u"key1"_s));
        QVERIFY(!store.accountForLink(u"bobby01"_s, u"key1"_s));
        QVERIFY(store.hasLiveSession(u"bobby01"_s));
        // A disabled account's keys stop working at once.
        Account a = *store.findAccount(u"bobby01"_s);
        a.enabled = false;
        store.updateAccount(a);
        // Once the account is disabled, key2 resolves to nothing although its session still
        // exists, and endSessionsOf reports that one session ended.
        QVERIFY(!store.accountForLink(u"bobby01"_s, u"key2"_s));
        QCOMPARE(store.endSessionsOf(u"bobby01"_s), 1);
        QVERIFY(!store.hasLiveSession(u"bobby01"_s));

        // Chat lines come back oldest first, so the last one is the latest appended.
        store.appendChatLine({0, u"bobby01"_s, u"Bob"_s, u"first"_s, {}});
        store.appendChatLine({0, u"bobby01"_s, u"Bob"_s, u"second"_s, {}});
        const QList<ChatLine> lines = store.recentChatLines(10);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.last().text, u"second"_s);
    }

    // Six calls, two of them closed, with b closed before a. For scope main at rank 1 the order is
    // the open calls newest first (open2, open1), then the closed calls newest close first (a, b).
    // vip needs rank 2 and other belongs to scope south, so neither shows.
    void callsComeOpenFirstThenNewestClosed()
    {
        SqliteStore store(path());
        const auto call = [&](const QString &openTime, const QString &scope, const QString &minLevel) {
            TradeCall c;
            c.openTime = openTime;
            c.kind = u"XAG"_s;
            c.txCd = u"001"_s;
            c.openPoint = u"3400"_s;
            c.scope = scope;
            c.minLevel = minLevel;
            return store.addCall(c).id;
        };
        const qint64 a = call(u"2024-01-01 10:00:00"_s, u"*"_s, u"0"_s);
        const qint64 b = call(u"2024-01-02 10:00:00"_s, u"*"_s, u"0"_s);
        const qint64 open1 = call(u"2024-01-03 10:00:00"_s, u"*"_s, u"0"_s);
        const qint64 open2 = call(u"2024-01-04 10:00:00"_s, u"main"_s, u"0"_s);
        const qint64 vip = call(u"2024-01-05 10:00:00"_s, u"*"_s, u"2"_s);
        const qint64 other = call(u"2024-01-05 11:00:00"_s, u"south"_s, u"0"_s);
        QVERIFY(store.closeCall(b, u"2024-01-02 12:00:00"_s, u"3410"_s));
        QVERIFY(store.closeCall(a, u"2024-01-03 12:00:00"_s, u"3390"_s)); // closed later than b
        QVERIFY(!store.closeCall(a, u"2024-01-04 12:00:00"_s, u"1"_s));   // already closed
        QList<qint64> ids;
        for (const TradeCall &c : store.callsFor(u"main"_s, 1, 100))
            ids << c.id;
        QCOMPARE(ids, (QList<qint64>{open2, open1, a, b}));
        ids.clear();
        // At rank 2 the vip call, the newest visible open call, comes first.
        for (const TradeCall &c : store.callsFor(u"main"_s, 2, 100))
            ids << c.id;
        QCOMPARE(ids.first(), vip);
        QVERIFY(!ids.contains(other));
    }

    // Three notices, one with a title, one whose title is never set and one with an empty title,
    // come back newest first; the empty title must stay an empty value and the unset one no value.
    void noticesNewestFirstWithNullTitles()
    {
        SqliteStore store(path());
        Notice n1;
        n1.noticeDate = u"2024-01-01 09:00:00"_s;
        n1.title = u"first"_s;
        n1.content = u"one"_s;
        store.addNotice(n1);
        Notice n2;
        n2.noticeDate = u"2024-01-02 09:00:00"_s;
        n2.content = u"no title"_s;
        store.addNotice(n2);
        Notice n3 = n1;
        n3.title = u""_s;
        n3.noticeDate = u"2024-01-03 09:00:00"_s;
        store.addNotice(n3);
        const QList<Notice> list = store.noticesFor(u"main"_s, 0, 10);
        QCOMPARE(list.size(), 3);
        QVERIFY(list[0].title.has_value());
        QCOMPARE(*list[0].title, u""_s); // empty title stays apart from no title
        QVERIFY(!list[1].title.has_value());
        QCOMPARE(*list[2].title, u"first"_s);
    }

    // Rows pair an account's scope and level with a call's scope and minimum level: * matches
    // every scope, level 2 sees calls of lower minimum level, and level code 3 sees nothing.
    void audienceRule_data()
    {
        QTest::addColumn<QString>("accountScope");
        QTest::addColumn<QString>("accountLevel");
        QTest::addColumn<QString>("itemScope");
        QTest::addColumn<QString>("itemLevel");
        QTest::addColumn<bool>("visible");
        QTest::newRow("all scopes, level 0") << u"main"_s << u"0"_s << u"*"_s << u"0"_s << true;
        QTest::newRow("own scope") << u"main"_s << u"1"_s << u"main"_s << u"1"_s << true;
        QTest::newRow("other scope") << u"main"_s << u"2"_s << u"south"_s << u"0"_s << false;
        QTest::newRow("level too low") << u"main"_s << u"1"_s << u"*"_s << u"2"_s << false;
        QTest::newRow("vip sees all levels") << u"main"_s << u"2"_s << u"*"_s << u"1"_s << true;
        QTest::newRow("unknown level code") << u"main"_s << u"3"_s << u"*"_s << u"0"_s << false;
    }

    void audienceRule()
    {
        QFETCH(QString, accountScope);
        QFETCH(QString, accountLevel);
        QFETCH(QString, itemScope);
        QFETCH(QString, itemLevel);
        QFETCH(bool, visible);
        TradeCall c;
        c.scope = itemScope;
        c.minLevel = itemLevel;
        QCOMPARE(Publisher::mayView(accountScope, accountLevel, c), visible);
        // The store's query gives the same answer as the publisher's rule.
        SqliteStore store(path());
        c.kind = u"XAG"_s;
        store.addCall(c);
        // A negative rank counts as not visible without querying the store.
        const int level = audience::levelRank(accountLevel);
        QCOMPARE(level >= 0 && !store.callsFor(accountScope, level, 10).isEmpty(), visible);
    }

private:
    // Path of the single store file inside this test's directory.
    QString path() const { return m_dir->filePath(u"store.db"_s); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

std::unique_ptr<QObject> makeStoreTest()
{
    return std::make_unique<StoreTest>();
}

#include "tst_store.moc"
