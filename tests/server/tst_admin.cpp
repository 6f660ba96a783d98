// The operator API: token guard, verbs, and the publisher signals the hub listens to.
#include "adminApi.h"
#include "serverFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace Qt::StringLiterals;

class AdminTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        // The hub's side: queued to this thread, as a hub object on another loop would see them.
        m_server.onServer([&] {
            Publisher &p = m_server.server().publisher();
            connect(
                &p, &Publisher::callOpened, this,
                [this](const TradeCall &c) { m_events << u"open "_s + c.scope; }, Qt::QueuedConnection);
            connect(
                &p, &Publisher::callClosed, this,
                [this](const TradeCall &c) { m_events << u"close "_s + c.closePoint; }, Qt::QueuedConnection);
            connect(
                &p, &Publisher::noticePublished, this,
                [this](const Notice &n) { m_events << u"notice "_s + n.minLevel; }, Qt::QueuedConnection);
        });
    }

    void cleanupTestCase() { m_server.stop(); }

    void tokenGuardsEveryVerb_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("wrong token") << QByteArray(
            "Authorization: Bearer 0123456789abcdef0123456789abcdef\r\n");
        QTest::newRow("prefix of the token") << QByteArray("Authorization: Bearer ");
        QTest::newRow("other scheme") << QByteArray("Authorization: Basic YWRtaW46YWRtaW4=\r\n");
    }

    void tokenGuardsEveryVerb()
    {
        QFETCH(QByteArray, authorization);
        if (authorization == "Authorization: Bearer ")
            authorization += m_server.adminToken().left(10).toUtf8() + "\r\n";
        const QByteArray body = R"({"userId":"mallory1","level":"2"})";
        const QByteArray r = m_server.raw(
            "POST /Talvex/admin/user/add HTTP/1.1\r\nHost: a\r\n" + authorization +
            "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        QCOMPARE(ServerUnderTest::statusOf(r), 401);
        bool created = true;
        m_server.onServer(
            [&] { created = m_server.server().store().findAccount(u"mallory1"_s).has_value(); });
        QVERIFY(!created);
    }

    void accountsAreManaged()
    {
        auto [status, o] = admin(u"user/add"_s, {{u"userId"_s, u"erin0001"_s}, {u"scope"_s, u"north"_s}});
        QCOMPARE(status, 200);
        const QString password = o[u"password"_s].toString();
        QCOMPARE(password.size(), 12); // generated and shown once
        QCOMPARE(admin(u"user/add"_s, {{u"userId"_s, u"erin0001"_s}}).first, 409);
        QCOMPARE(admin(u"user/set-level"_s, {{u"userId"_s, u"erin0001"_s}, {u"level"_s, u"2"_s}}).first, 200);
        QCOMPARE(admin(u"user/set-level"_s, {{u"userId"_s, u"erin0001"_s}, {u"level"_s, u"7"_s}}).first, 400);
        QCOMPARE(admin(u"user/set-rights"_s, {{u"userId"_s, u"erin0001"_s}, {u"rights"_s, u"156"_s}}).first,
                 200);
        QCOMPARE(admin(u"user/set-rights"_s, {{u"userId"_s, u"erin0001"_s}, {u"rights"_s, u"1a"_s}}).first,
                 400);
        QCOMPARE(admin(u"user/set-scope"_s, {{u"userId"_s, u"erin0001"_s}, {u"scope"_s, u"a:b"_s}}).first,
                 400);
        QCOMPARE(admin(u"user/set-chat"_s, {{u"userId"_s, u"erin0001"_s}, {u"chat"_s, u"deny"_s}}).first,
                 200);
        QCOMPARE(admin(u"user/disable"_s, {{u"userId"_s, u"nobody01"_s}}).first, 404);
        std::optional<Account> a;
        m_server.onServer([&] { a = m_server.server().store().findAccount(u"erin0001"_s); });
        QVERIFY(a);
        QCOMPARE(a->level, u"2"_s);
        QCOMPARE(a->rights, u"156"_s);
        QCOMPARE(a->scope, u"north"_s);
        QVERIFY(a->chatDenied);
        QVERIFY(!a->passwordHash.contains(password));
        QVERIFY(a->passwordHash.startsWith(u"$argon2id$"));

        // Disabling ends the account's sessions: the robot link stops accepting its keys.
        m_server.onServer([&] {
            m_server.server().store().startSession({u"erin0001"_s, u"k1"_s, {}, {}, {}});
        });
        QCOMPARE(admin(u"user/disable"_s, {{u"userId"_s, u"erin0001"_s}}).first, 200);
        bool live = true;
        m_server.onServer([&] { live = m_server.server().store().hasLiveSession(u"erin0001"_s); });
        QVERIFY(!live);
    }

    void callsAndNoticesGoThroughThePublisher()
    {
        m_events.clear();
        auto [status, o] = admin(u"call/open"_s, {{u"kind"_s, u"白银"_s},
                                                  {u"direction"_s, u"sell"_s},
                                                  {u"open"_s, u"3450"_s},
                                                  {u"scope"_s, u"north"_s}});
        QCOMPARE(status, 200);
        const QJsonObject call = o[u"call"_s].toObject();
        QCOMPARE(call[u"tx_cd"_s].toString(), u"002"_s);
        const QString id = QString::number(call[u"id"_s].toInteger());
        QCOMPARE(admin(u"call/close"_s, {{u"id"_s, id}, {u"point"_s, u"3440"_s}}).first, 200);
        QCOMPARE(admin(u"call/close"_s, {{u"id"_s, id}, {u"point"_s, u"3440"_s}}).first,
                 404); // already closed
        QCOMPARE(admin(u"notice/publish"_s, {{u"content"_s, u"x"_s}, {u"minLevel"_s, u"2"_s}}).first, 200);
        QTRY_COMPARE(m_events, (QStringList{u"open north"_s, u"close 3440"_s, u"notice 2"_s}));
    }

    void badOperatorInputIsRefused_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown verb") << u"robot/explode"_s << QJsonObject() << 404;
        QTest::newRow("call without kind")
            << u"call/open"_s << QJsonObject{{u"direction"_s, u"buy"_s}, {u"open"_s, u"1"_s}} << 400;
        QTest::newRow("bad direction")
            << u"call/open"_s
            << QJsonObject{{u"kind"_s, u"k"_s}, {u"direction"_s, u"up"_s}, {u"open"_s, u"1"_s}} << 400;
        QTest::newRow("line break in a kind")
            << u"call/open"_s
            << QJsonObject{{u"kind"_s, u"a\r\nb"_s}, {u"direction"_s, u"buy"_s}, {u"open"_s, u"1"_s}} << 400;
        QTest::newRow("close id not a number")
            << u"call/close"_s << QJsonObject{{u"id"_s, u"1 OR 1"_s}, {u"point"_s, u"1"_s}} << 400;
        QTest::newRow("notice without content")
            << u"notice/publish"_s << QJsonObject{{u"title"_s, u"t"_s}} << 400;
        QTest::newRow("notice for a bad scope")
            << u"notice/publish"_s << QJsonObject{{u"content"_s, u"c"_s}, {u"scope"_s, u"a b"_s}} << 400;
        QTest::newRow("short password")
            << u"user/add"_s << QJsonObject{{u"userId"_s, u"frank001"_s}, {u"password"_s, u"123"_s}} << 400;
    }

    void badOperatorInputIsRefused()
    {
        QFETCH(QString, verb);
        QFETCH(QJsonObject, args);
        QFETCH(int, status);
        QCOMPARE(admin(verb, args).first, status);
    }

private:
    std::pair<int, QJsonObject> admin(const QString &verb, const QJsonObject &args)
    {
        const QByteArray body = QJsonDocument(args).toJson(QJsonDocument::Compact);
        const QByteArray r = m_server.raw("POST /Talvex/admin/" + verb.toUtf8() +
                                          " HTTP/1.1\r\nHost: a\r\n"
                                          "Authorization: Bearer " +
                                          m_server.adminToken().toUtf8() +
                                          "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                          "\r\nConnection: close\r\n\r\n" + body);
        return {ServerUnderTest::statusOf(r), QJsonDocument::fromJson(ServerUnderTest::bodyOf(r)).object()};
    }

    ServerUnderTest m_server;
    QStringList m_events;
};

std::unique_ptr<QObject> makeAdminTest()
{
    return std::make_unique<AdminTest>();
}

#include "tst_admin.moc"
