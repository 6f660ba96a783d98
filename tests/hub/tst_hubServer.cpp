// The hub inside the real server: sign in through the business service, sign on
// over the robot port, publish through the operator API.
#include "Des.h"
#include "IServerBusiness.h"
#include "hubTestClient.h"
#include "robotWire.h"
#include "serverFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace robotwire;

// One server runs for the whole test case, and initTestCase adds its four accounts. Each test
// signs accounts in again through linkFor.
class TestHubServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pushesReachAllowedLinksOnly();
    void operatorVerbs();
    void farewellAndSignOutEndSessions();
    void disablingAnAccountCutsItsLink();

private:
    QString signIn(const QString &userId);
    std::unique_ptr<HubTestClient> linkFor(const QString &userId, QString *linkKey = nullptr);
    QJsonObject admin(const QString &verb, const QJsonObject &args, int expectedStatus = 200);
    bool sessionLive(const QString &userId, const QString &linkKey);

    std::unique_ptr<ServerUnderTest> m_server;
};

void TestHubServer::initTestCase()
{
    m_server = std::make_unique<ServerUnderTest>();
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    QVERIFY(m_server->server().robotPort() != 0);
    // Each password is "pw-" plus the first five characters of the user id, which signIn rebuilds;
    // dave00001 gives pw-dave0.
    m_server->addAccount(makeAccount(u"alice0001"_s, u"main"_s, u"1"_s), u"pw-alice"_s);
    m_server->addAccount(makeAccount(u"bobby0001"_s, u"main"_s, u"2"_s), u"pw-bobby"_s);
    m_server->addAccount(makeAccount(u"carol0001"_s, u"other"_s, u"2"_s), u"pw-carol"_s); // another scope
    // Dave is level 2 in the main scope like bobby and differs only in rights, so his silence in
    // pushesReachAllowedLinksOnly comes from rights alone.
    Account dave = makeAccount(u"dave00001"_s, u"main"_s, u"2"_s);
    dave.rights = u"34"_s; // neither board
    m_server->addAccount(dave, u"pw-dave0"_s);
}

void TestHubServer::cleanupTestCase()
{
    m_server.reset();
}

// The link key of a fresh sign-in: field 5 of the reply.
QString TestHubServer::signIn(const QString &userId)
{
    // The password is enciphered with DesEncryptHex under the server's request key before it goes
    // to logonAuthN.
    const QString password = u"pw-"_s + userId.left(5);
    IServerBusinessRef service = BindBusinessService(false, m_server->serviceUrl());
    const QString reply =
        service->logonAuthN(userId, DesEncryptHex(password, m_server->settings().requestKey), u"10.0.0.1"_s);
    // A reply without the 000: success prefix yields an empty key, which linkFor treats as
    // failure.
    return reply.startsWith(u"000:"_s) ? reply.split(u':').value(5) : QString();
}

std::unique_ptr<HubTestClient> TestHubServer::linkFor(const QString &userId, QString *linkKey)
{
    // Each call signs in again, so each link gets a fresh key. A null result means the sign-in,
    // the connection or the sign-on failed, and the tests check for it with QVERIFY.
    const QString key = signIn(userId);
    if (key.isEmpty()) return nullptr;
    auto client = std::make_unique<HubTestClient>();
    if (!client->connectTo(m_server->server().robotPort())) return nullptr;
    client->sendLine(signOnLine(key, userId, u"main"_s));
    // Only a reply beginning with "rebot:ok:" counts as a successful sign-on.
    if (!client->next().startsWith(u"rebot:ok:"_s)) return nullptr;
    if (linkKey) *linkKey = key;
    return client;
}

QJsonObject TestHubServer::admin(const QString &verb, const QJsonObject &args, int expectedStatus)
{
    const QByteArray body = QJsonDocument(args).toJson(QJsonDocument::Compact);
    // The request goes over a raw connection with the admin bearer token and an exact
    // Content-Length.
    const QByteArray response = m_server->raw(
        "POST /Talvex/admin/" + verb.toUtf8() + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
        m_server->adminToken().toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    if (ServerUnderTest::statusOf(response) != expectedStatus)
        qWarning("%s answered %s", qPrintable(verb), response.constData());
    // On any other status the result is a marker object holding "unexpected". Callers test for
    // that key, or their value lookups find the fields missing.
    return ServerUnderTest::statusOf(response) == expectedStatus
               ? QJsonDocument::fromJson(ServerUnderTest::bodyOf(response)).object()
               : QJsonObject{{u"unexpected"_s, true}};
}

bool TestHubServer::sessionLive(const QString &userId, const QString &linkKey)
{
    bool live = false;
    // The store is read on the server's own thread through onServer.
    m_server->onServer(
        [&] { live = m_server->server().store().accountForLink(userId, linkKey).has_value(); });
    return live;
}

void TestHubServer::pushesReachAllowedLinksOnly()
{
    auto alice = linkFor(u"alice0001"_s);
    auto bobby = linkFor(u"bobby0001"_s);
    auto carol = linkFor(u"carol0001"_s);
    auto dave = linkFor(u"dave00001"_s);
    QVERIFY(alice && bobby && carol && dave);

    // Scope main reaches alice and bobby but not carol, who is in scope other. The newline in
    // content arrives as '|'.
    QVERIFY(!admin(u"notice/publish"_s, {{u"title"_s, u"休市通知"_s},
                                         {u"content"_s, u"明天休市\n后天开市"_s},
                                         {u"scope"_s, u"main"_s}})
                 .contains(u"unexpected"_s));
    QCOMPARE(alice->next(), u"broadcast:NT休市通知~明天休市|后天开市"_s);
    QCOMPARE(bobby->next(), u"broadcast:NT休市通知~明天休市|后天开市"_s);
    // A heartbeat answered by "hbs" with nothing before it shows that the notice was never queued
    // for carol or dave.
    QCOMPARE(carol->nextAfterHeartbeat(), u"hbs"_s);
    QCOMPARE(dave->nextAfterHeartbeat(), u"hbs"_s);

    // Level 2 only: alice (level 1) is not told.
    const QJsonObject opened = admin(u"call/open"_s, {{u"kind"_s, u"黄金"_s},
                                                      {u"direction"_s, u"buy"_s},
                                                      {u"open"_s, u"1900"_s},
                                                      {u"stop"_s, u"1890"_s},
                                                      {u"scope"_s, u"main"_s},
                                                      {u"minLevel"_s, u"2"_s}});
    QVERIFY(!opened.contains(u"unexpected"_s));
    const ServerMessage call = classifyServerText(bobby->next());
    QCOMPARE(call.kind, ServerKind::Broadcast);
    QCOMPARE(call.code, u"TC"_s);
    QVERIFY2(call.body.contains(u"黄金"_s) && call.body.contains(u"买入"_s) && call.body.contains(u"|"_s),
             qPrintable(call.body));
    QCOMPARE(carol->nextAfterHeartbeat(), u"hbs"_s);
    QCOMPARE(alice->nextAfterHeartbeat(), u"hbs"_s);
    QCOMPARE(dave->nextAfterHeartbeat(), u"hbs"_s);

    // The call id from the open reply is sent back as a decimal string to close that call.
    const QJsonValue id = opened.value(u"call"_s).toObject().value(u"id"_s);
    QVERIFY(!admin(u"call/close"_s,
                   {{u"id"_s, QString::number(id.toVariant().toLongLong())}, {u"point"_s, u"1910"_s}})
                 .contains(u"unexpected"_s));
    const ServerMessage closed = classifyServerText(bobby->next());
    // The close arrives under code TO and carries the closing point 1910.
    QCOMPARE(closed.code, u"TO"_s);
    QVERIFY2(closed.body.contains(u"1910"_s), qPrintable(closed.body));
    QCOMPARE(alice->nextAfterHeartbeat(), u"hbs"_s);
}

void TestHubServer::operatorVerbs()
{
    auto alice = linkFor(u"alice0001"_s);
    auto bobby = linkFor(u"bobby0001"_s);
    QVERIFY(alice && bobby);
    // sent counts the links the message reached, here one: alice's.
    QCOMPARE(admin(u"robot/message"_s, {{u"userId"_s, u"alice0001"_s}, {u"text"_s, u"您好"_s}})
                 .value(u"sent"_s)
                 .toInt(),
             1);
    QCOMPARE(alice->next(), u"您好"_s);
    QCOMPARE(bobby->nextAfterHeartbeat(), u"hbs"_s);
    // A message without a userId is refused with status 400.
    admin(u"robot/message"_s, {{u"text"_s, u"kickuseridx"_s}}, 400);

    alice->sendLine(chatJoinLine(u"alice0001"_s, {}, u"main"_s));
    // Joining the chat is answered with the join notice and the user list in one message.
    QCOMPARE(alice->next(), u"chatadd:nick-alice0001|userList:nick-alice0001[alice0001]"_s);
    QCOMPARE(admin(u"chat/admin"_s, {{u"text"_s, u"请文明发言"_s}}).value(u"sent"_s).toInt(), 1);
    QCOMPARE(alice->next(), u"chatAdm:Admin@机器人|请文明发言"_s);
    alice->sendLine(chatPubLine(u"alice0001"_s, {}, u"main"_s, u"收到"_s));
    // A chat line from alice is not echoed back to her, which the heartbeat answer proves.
    QCOMPARE(alice->nextAfterHeartbeat(), u"hbs"_s);
    QCOMPARE(admin(u"chat/kick"_s, {{u"userId"_s, u"alice0001"_s}}).value(u"sent"_s).toInt(), 1);
    QCOMPARE(alice->next(), u"kickout:nick-alice0001|userList:"_s);
    // A second kick finds alice no longer in the chat and is answered with 404.
    admin(u"chat/kick"_s, {{u"userId"_s, u"alice0001"_s}}, 404);

    QList<ChatLine> history;
    // The stored history must hold both the admin notice, under user Admin, and alice's line.
    m_server->onServer([&] { history = m_server->server().store().recentChatLines(10); });
    QStringList texts;
    for (const ChatLine &line : history)
        texts << line.userId + u':' + line.text;
    QVERIFY2(texts.contains(u"Admin:请文明发言"_s) && texts.contains(u"alice0001:收到"_s),
             qPrintable(texts.join(u',')));

    const QJsonObject status = admin(u"robot/status"_s, {});
    // Exactly two links are expected, so links left over from the previous test must no longer
    // count as signed on.
    QCOMPARE(status.value(u"signedOn"_s).toInt(), 2);
}

void TestHubServer::farewellAndSignOutEndSessions()
{
    QString aliceKey, bobbyKey;
    auto alice = linkFor(u"alice0001"_s, &aliceKey);
    auto bobby = linkFor(u"bobby0001"_s, &bobbyKey);
    QVERIFY(alice && bobby);
    QVERIFY(sessionLive(u"alice0001"_s, aliceKey));

    // The farewell line, carrying the link key, makes the hub close the link and end the stored
    // session.
    alice->sendLine(byeLine(aliceKey, u"alice0001"_s));
    QVERIFY(alice->waitClosed());
    QVERIFY(!sessionLive(u"alice0001"_s, aliceKey));

    const QJsonObject out =
        admin(u"robot/signout"_s, {{u"userId"_s, u"bobby0001"_s}, {u"message"_s, u"账号到期"_s}});
    // linked reports that bobby had an open link to notify.
    QVERIFY(out.value(u"linked"_s).toBool());
    // The sign-out message follows kickuserid directly, with no separator.
    QCOMPARE(bobby->next(), u"kickuserid账号到期"_s);
    QVERIFY(bobby->waitClosed());
    QVERIFY(!sessionLive(u"bobby0001"_s, bobbyKey));

    // The ended key no longer signs on.
    HubTestClient again;
    QVERIFY(again.connectTo(m_server->server().robotPort()));
    again.sendLine(signOnLine(bobbyKey, u"bobby0001"_s, u"main"_s));
    // A sign-on with an ended key is answered with a plain message instead of rebot:ok:, and then
    // the hub closes the link.
    QCOMPARE(classifyServerText(again.next()).kind, ServerKind::Plain);
    QVERIFY(again.waitClosed());
}

void TestHubServer::disablingAnAccountCutsItsLink()
{
    QString key;
    auto alice = linkFor(u"alice0001"_s, &key);
    QVERIFY(alice);
    // Disabling the account reports the link, sends a kick-user message and ends the session, as
    // the next three checks show.
    QVERIFY(admin(u"user/disable"_s, {{u"userId"_s, u"alice0001"_s}}).value(u"linked"_s).toBool());
    QCOMPARE(classifyServerText(alice->next()).kind, ServerKind::KickUser);
    QVERIFY(alice->waitClosed());
    QVERIFY(!sessionLive(u"alice0001"_s, key));
    // Re-enabling leaves alice usable for anything that runs afterwards. The status of this call
    // is not checked.
    admin(u"user/enable"_s, {{u"userId"_s, u"alice0001"_s}});
}

// Runs this suite with the shared command line. main adds the result to its failure count.
int runHubServerTests(int argc, char **argv)
{
    TestHubServer tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_hubServer.moc"
