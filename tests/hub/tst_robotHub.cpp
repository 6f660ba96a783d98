/*
 * Runs a RobotHub on a local port against an in-memory backend and drives it through real socket
 * clients, checking the text lines each client receives and the calls the hub makes on the
 * backend. FakeBackend answers link-key lookups from its sessions table and records ended sessions
 * and stored chat lines so tests can inspect them afterwards. init rebuilds the backend and a
 * fresh hub before every test function, and cleanup destroys the hub, so no links or room members
 * carry over. Helpers connect a client, or connect and complete a sign-on. Each test then
 * exchanges lines and reads the heartbeat answer to show that nothing else was queued for a
 * client.
 */
#include "hubTestClient.h"
#include "robotHub.h"
#include "robotWire.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace robotwire;

namespace {

// One stored chat line as handed to storeChatLine, kept in arrival order so tests can index it.
struct ChatLine
{
    QString userId, nickname, text;
};

class FakeBackend : public HubBackend
{
public:
    // Succeeds only when the key exists and belongs to the given user, so K2 presented as u1 is
    // refused just like an unknown key.
    std::optional<LinkAccount> accountForLinkKey(const QString &userId, const QString &linkKey) override
    {
        const auto it = sessions.constFind(linkKey);
        if (it == sessions.cend() || it->userId != userId) return std::nullopt;
        return *it;
    }
    // Records the pair as "userId|linkKey" for whole-list comparison and drops the key, so a later
    // sign-on with it is refused.
    void endSession(const QString &userId, const QString &linkKey) override
    {
        ended << userId + u'|' + linkKey;
        sessions.remove(linkKey);
    }
    void storeChatLine(const QString &userId, const QString &nickname, const QString &text) override
    {
        chat.append({userId, nickname, text});
    }

    // init fills four entries, and both the hub's lookups and its ended sessions act on this
    // table.
    QHash<QString, LinkAccount> sessions; // by link key
    // Each ended session in call order; operatorMessages and farewell compare the whole list.
    QStringList ended;
    QList<ChatLine> chat;
};

} // namespace

class TestRobotHub : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void signOn_data();
    void signOn();
    void heartbeatAndSilence();
    void broadcastReachesAdmittedOnly();
    void operatorMessages();
    void chatJoinPublishKick();
    void chatNeedsRightAndMembership();
    void secondSignOnReplacesFirst();
    void farewell_data();
    void farewell();
    void badInput_data();
    void badInput();
    void stalledReaderIsCut();

private:
    std::unique_ptr<HubTestClient> connectClient();
    std::unique_ptr<HubTestClient> signedOnClient(const QString &key, bool joinChat = false);

    // Tests read this object after the hub acted, so the hub is built on it; being declared before
    // m_hub, it is destroyed after the hub.
    FakeBackend m_backend;
    std::unique_ptr<RobotHub> m_hub;
};

void TestRobotHub::init()
{
    // Reassigning clears the ended and chat lists left by the previous test, since the test object
    // lives across all test functions.
    m_backend = FakeBackend();
    // Each entry starts with user id, nickname and scope code; K1, K2 and K4 share scope S1, while
    // K3 alone has S2 and an empty nickname.
    m_backend.sessions.insert(u"K1"_s, {u"u1"_s, u"小王"_s, u"S1"_s, u"2"_s, u"1456"_s});
    m_backend.sessions.insert(u"K2"_s, {u"u2"_s, u"Bob"_s, u"S1"_s, u"1"_s, u"45"_s});
    m_backend.sessions.insert(u"K3"_s, {u"u3"_s, {}, u"S2"_s, u"0"_s, u"1"_s});
    // Only K4 sets the trailing flag, and chatNeedsRightAndMembership expects its chat join to be
    // refused.
    m_backend.sessions.insert(u"K4"_s, {u"u4"_s, u"禁言"_s, u"S1"_s, u"1"_s, u"14"_s, true});
    m_hub = std::make_unique<RobotHub>(m_backend);
    // Port 0 lets the system pick a free port, which connectClient reads back through serverPort.
    QVERIFY(m_hub->listen(QHostAddress::LocalHost, 0));
}

void TestRobotHub::cleanup()
{
    // Destroying the hub closes its listener and links before init builds the next one.
    m_hub.reset();
}

std::unique_ptr<HubTestClient> TestRobotHub::connectClient()
{
    auto client = std::make_unique<HubTestClient>();
    // Returning nullptr lets the caller's QVERIFY fail instead of dereferencing a dead client.
    if (!client->connectTo(m_hub->serverPort())) return nullptr;
    return client;
}

std::unique_ptr<HubTestClient> TestRobotHub::signedOnClient(const QString &key, bool joinChat)
{
    auto client = connectClient();
    // value returns a default account for an unknown key, so the sign-on line would then carry
    // empty fields.
    const LinkAccount account = m_backend.sessions.value(key);
    if (!client) return nullptr;
    // With joinChat the chat form sets the rejoin flag, so the hub also puts the user in the room
    // and sends a chatadd line after the ok reply, which callers must read next.
    client->sendLine(joinChat ? chatSignOnLine(key, account.userId, account.nickname, true, account.scopeCode)
                              : signOnLine(key, account.userId, account.scopeCode));
    // The reply is consumed here, so the caller's first read starts after it; any other reply
    // counts as failure.
    if (!client->next().startsWith(u"rebot:ok:"_s)) return nullptr;
    return client;
}

void TestRobotHub::signOn_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");
    // Rejected rows fail the backend lookup through an unknown key, a key owned by another user,
    // or a user who does not own the key.
    QTest::newRow("short form") << u"rebot:K1|u1|S1"_s << true;
    QTest::newRow("chat form, not joined") << u"rebot2:K1|u1@小王@f|S1"_s << true;
    QTest::newRow("empty nickname") << u"rebot2:K3|u3@@f|S2"_s << true;
    QTest::newRow("wrong key") << u"rebot:K9|u1|S1"_s << false;
    QTest::newRow("key of another user") << u"rebot:K2|u1|S1"_s << false;
    QTest::newRow("unknown user") << u"rebot:K1|nobody|S1"_s << false;
}

void TestRobotHub::signOn()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    auto client = connectClient();
    QVERIFY(client);
    client->sendLine(line);
    const QString answer = client->next();
    if (accepted) {
        QVERIFY2(answer.startsWith(u"rebot:ok:"_s), qPrintable(answer));
        // "rebot:ok:" is 9 characters, so the reply must carry text after the prefix.
        QVERIFY(answer.size() > 9);
        QCOMPARE(m_hub->signedOnCount(), 1);
        QCOMPARE(client->nextAfterHeartbeat(), u"hbs"_s);
    } else {
        // A refusal is a plain text line rather than a protocol message; the hub then closes the
        // link and counts no sign-on.
        QCOMPARE(classifyServerText(answer).kind, ServerKind::Plain);
        QVERIFY(!answer.isEmpty());
        QVERIFY(client->waitClosed());
        QCOMPARE(m_hub->signedOnCount(), 0);
    }
}

void TestRobotHub::heartbeatAndSilence()
{
    auto client = signedOnClient(u"K1"_s);
    QVERIFY(client);
    // Two heartbeats in one write must be split into two lines, each answered.
    client->sendRaw("hbr\r\nhbr\r\n");
    QCOMPARE(client->next(), u"hbs"_s);
    QCOMPARE(client->next(), u"hbs"_s);

    // Set before K2 signs on; K2 then sends nothing, so the hub must drop it within the 3000 ms
    // wait and forget its sign-on.
    m_hub->setSilenceLimit(std::chrono::milliseconds(200));
    auto quiet = signedOnClient(u"K2"_s);
    QVERIFY(quiet);
    QVERIFY(quiet->waitClosed(3000));
    QVERIFY(!m_hub->isSignedOn(u"u2"_s));
}

void TestRobotHub::broadcastReachesAdmittedOnly()
{
    auto a = signedOnClient(u"K1"_s);
    auto b = signedOnClient(u"K2"_s);
    auto c = signedOnClient(u"K3"_s);
    QVERIFY(a && b && c);
    // Admits K1 and K2 (scope S1) but not K3 (scope S2).
    const auto scopeS1 = [](const LinkAccount &acc) { return acc.scopeCode == u"S1"_s; };

    // Worked: the line is "broadcast:" + code + title + "~" + body, with the body's newline turned
    // into "|"; the return value counts the 2 recipients.
    QCOMPARE(m_hub->broadcast(u"TC"_s, u"新喊单"_s, u"买入 黄金\n止损 10"_s, scopeS1), 2);
    QCOMPARE(a->next(), u"broadcast:TC新喊单~买入 黄金|止损 10"_s);
    QCOMPARE(b->next(), u"broadcast:TC新喊单~买入 黄金|止损 10"_s);
    QCOMPARE(c->nextAfterHeartbeat(), u"hbs"_s);

    // A null filter reaches all three signed-on clients.
    QCOMPARE(m_hub->broadcast(u"NT"_s, u"公告"_s, u"x"_s, nullptr), 3);
    for (HubTestClient *client : {a.get(), b.get(), c.get()})
        QCOMPARE(client->next(), u"broadcast:NT公告~x"_s);
}

void TestRobotHub::operatorMessages()
{
    auto a = signedOnClient(u"K1"_s);
    auto b = signedOnClient(u"K2"_s);
    QVERIFY(a && b);
    // Returns the links reached: 1 for one user, 2 for an empty id meaning every signed-on user, 0
    // for an unknown user.
    QCOMPARE(m_hub->sendPlain(u"u2"_s, u"只给你"_s), 1);
    QCOMPARE(b->next(), u"只给你"_s);
    QCOMPARE(a->nextAfterHeartbeat(), u"hbs"_s);
    QCOMPARE(m_hub->sendPlain({}, u"全体"_s), 2);
    QCOMPARE(a->next(), u"全体"_s);
    QCOMPARE(b->next(), u"全体"_s);
    // Text starting with a protocol message word is not sent, and -1 tells this apart from
    // reaching no one.
    QCOMPARE(m_hub->sendPlain({}, u"kickuserid everyone"_s), -1);
    QCOMPARE(m_hub->sendPlain(u"nobody"_s, u"x"_s), 0);

    // Sends "kickuserid" plus the reason, closes the link and ends the backend session, while a is
    // left untouched.
    QCOMPARE(m_hub->forceSignOut(u"u2"_s, u"账号已停用"_s), 1);
    QCOMPARE(b->next(), u"kickuserid账号已停用"_s);
    QVERIFY(b->waitClosed());
    QCOMPARE(m_backend.ended, QStringList{u"u2|K2"_s});
    QCOMPARE(a->nextAfterHeartbeat(), u"hbs"_s);
}

void TestRobotHub::chatJoinPublishKick()
{
    auto a = signedOnClient(u"K1"_s);
    auto b = signedOnClient(u"K2"_s);
    QVERIFY(a && b);
    // Each join sends chatadd with the joiner's name and the member list as "name[id]" joined by
    // "~" in join order, to every member including the joiner.
    a->sendLine(chatJoinLine(u"u1"_s, u"小王"_s, u"S1"_s));
    QCOMPARE(a->next(), u"chatadd:小王|userList:小王[u1]"_s);
    b->sendLine(chatJoinLine(u"u2"_s, u"Bob"_s, u"S1"_s));
    const QString joined = u"chatadd:Bob|userList:小王[u1]~Bob[u2]"_s;
    QCOMPARE(a->next(), joined);
    QCOMPARE(b->next(), joined);

    // The sender comes from the link, not from the line.
    a->sendLine(chatPubLine(u"u2"_s, u"冒名"_s, u"S1"_s, u"你好|大家"_s));
    QCOMPARE(b->next(), u"chatpub:u1@小王|你好|大家"_s);
    QCOMPARE(a->nextAfterHeartbeat(), u"hbs"_s);
    // The line is stored once under the link's user, and the sender gets no echo.
    QCOMPARE(m_backend.chat.size(), 1);
    QCOMPARE(m_backend.chat[0].userId, u"u1"_s);
    QCOMPARE(m_backend.chat[0].text, u"你好|大家"_s);

    // Reaches the two room members with the fixed sender "Admin@机器人".
    QCOMPARE(m_hub->chatAdmin(u"欢迎"_s), 2);
    QCOMPARE(a->next(), u"chatAdm:Admin@机器人|欢迎"_s);
    QCOMPARE(b->next(), u"chatAdm:Admin@机器人|欢迎"_s);

    // Both the remaining member and the kicked one get kickout with the new list, so the count is
    // 2; a second kick finds no member and returns 0.
    QCOMPARE(m_hub->kickFromChat(u"u2"_s), 2);
    QCOMPARE(a->next(), u"kickout:Bob|userList:小王[u1]"_s);
    QCOMPARE(b->next(), u"kickout:Bob|userList:小王[u1]"_s);
    b->sendLine(chatPubLine(u"u2"_s, u"Bob"_s, u"S1"_s, u"还在吗"_s));
    // A kicked user may no longer publish until joining again.
    QCOMPARE(b->next(), u"请先进入聊天室"_s);
    QCOMPARE(a->nextAfterHeartbeat(), u"hbs"_s);
    QCOMPARE(m_hub->kickFromChat(u"u2"_s), 0);
}

void TestRobotHub::chatNeedsRightAndMembership()
{
    auto denied = signedOnClient(u"K4"_s); // holds "4" but barred by the operator
    QVERIFY(denied);
    denied->sendLine(chatJoinLine(u"u4"_s, u"禁言"_s, u"S1"_s));
    QCOMPARE(denied->next(), u"该功能尚未授权,请联系客服代表！"_s);
    auto c = signedOnClient(u"K3"_s); // digits "1": no chat room
    QVERIFY(c);
    // Lacking the right and being barred produce the same refusal text.
    c->sendLine(chatJoinLine(u"u3"_s, {}, u"S2"_s));
    QCOMPARE(c->next(), u"该功能尚未授权,请联系客服代表！"_s);
    QVERIFY(!m_hub->chatRoom().contains(u"u3"_s));
    QVERIFY(!m_hub->chatRoom().contains(u"u4"_s));
    // Publishing without membership is refused and nothing reaches the backend.
    c->sendLine(chatPubLine(u"u3"_s, {}, u"S2"_s, u"hi"_s));
    QCOMPARE(c->next(), u"请先进入聊天室"_s);
    QVERIFY(m_backend.chat.isEmpty());
}

void TestRobotHub::secondSignOnReplacesFirst()
{
    // joinChat is true, so the chatadd line follows the sign-on reply.
    auto b = signedOnClient(u"K2"_s, true);
    QVERIFY(b);
    QCOMPARE(b->next(), u"chatadd:Bob|userList:Bob[u2]"_s);
    auto first = signedOnClient(u"K1"_s, true);
    QVERIFY(first);
    QCOMPARE(first->next(), u"chatadd:小王|userList:Bob[u2]~小王[u1]"_s);
    QCOMPARE(b->next(), u"chatadd:小王|userList:Bob[u2]~小王[u1]"_s);

    // A second sign-on with the same key replaces the first link: "kickuserid" is 10 characters,
    // so size > 10 means a non-empty reason, and the old link is closed.
    auto second = signedOnClient(u"K1"_s, true);
    QVERIFY(second);
    const QString kicked = first->next();
    QVERIFY2(kicked.startsWith(u"kickuserid"_s) && kicked.size() > 10, qPrintable(kicked));
    QVERIFY(first->waitClosed());
    // Still in the room: the new link gets the list, the others hear nothing new.
    QCOMPARE(second->next(), u"chatadd:小王|userList:Bob[u2]~小王[u1]"_s);
    QCOMPARE(b->nextAfterHeartbeat(), u"hbs"_s);
    // Replacement neither ends the backend session nor changes the count, which still holds u1 and
    // u2.
    QCOMPARE(m_hub->signedOnCount(), 2);
    QVERIFY(m_backend.ended.isEmpty());
    second->sendLine(chatPubLine(u"u1"_s, u"小王"_s, u"S1"_s, u"我回来了"_s));
    // The new link publishes as u1 and the remaining member hears it.
    QCOMPARE(b->next(), u"chatpub:u1@小王|我回来了"_s);
}

void TestRobotHub::farewell_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("ended");
    // A bye naming another user's key ends nothing, yet the link is still closed and u1 signed
    // out.
    QTest::newRow("own session") << u"byeK1|u1"_s << QStringList{u"u1|K1"_s};
    QTest::newRow("another key") << u"byeK2|u2"_s << QStringList();
}

void TestRobotHub::farewell()
{
    QFETCH(QString, line);
    QFETCH(QStringList, ended);
    auto a = signedOnClient(u"K1"_s);
    QVERIFY(a);
    a->sendLine(line);
    QVERIFY(a->waitClosed());
    QCOMPARE(m_backend.ended, ended);
    QVERIFY(!m_hub->isSignedOn(u"u1"_s));
}

void TestRobotHub::badInput_data()
{
    QTest::addColumn<bool>("signOnFirst");
    QTest::addColumn<QByteArray>("bytes");
    // Rows cover overlong lines with and without a terminator, bytes that are not valid text,
    // unknown or malformed commands on a signed-on link, and non-sign-on lines on a link not yet
    // signed on; each must close only the offending link.
    QTest::newRow("long line") << true << QByteArray(70 * 1024, 'x') + "\r\n";
    QTest::newRow("long line, no end") << true << QByteArray(200 * 1024, 'x');
    QTest::newRow("binary garbage") << true << QByteArray("\x00\x01\xfe\xff\x80\x7f\r\n", 8);
    QTest::newRow("unknown command") << true << QByteArray("GET / HTTP/1.1\r\n");
    QTest::newRow("malformed chat line") << true << QByteArray("chatjoin:u1\r\n");
    QTest::newRow("heartbeat before sign-on") << false << QByteArray("hbr\r\n");
    QTest::newRow("chat before sign-on") << false << QByteArray("chatpub:u1|n|S1|hi\r\n");
    QTest::newRow("farewell before sign-on") << false << QByteArray("byeK1|u1\r\n");
    QTest::newRow("malformed sign-on") << false << QByteArray("rebot:K1\r\n");
}

void TestRobotHub::badInput()
{
    QFETCH(bool, signOnFirst);
    QFETCH(QByteArray, bytes);
    // good sits in the chat room, so any notice caused by the bad link closing would arrive before
    // its heartbeat answer.
    auto good = signedOnClient(u"K2"_s, true);
    QVERIFY(good);
    QCOMPARE(good->next(), u"chatadd:Bob|userList:Bob[u2]"_s);
    auto bad = signOnFirst ? signedOnClient(u"K1"_s) : connectClient();
    QVERIFY(bad);
    // Created after both sign-ons, so it counts only the bad link's closure.
    QSignalSpy closed(m_hub.get(), &RobotHub::linkClosed);
    bad->sendRaw(bytes);
    QVERIFY(bad->waitClosed());
    // The signal may have fired before waitClosed returned or may still be pending, hence count or
    // wait; the second argument is the reason and must be non-empty.
    QVERIFY(closed.count() == 1 || closed.wait());
    QVERIFY(!closed.first().at(1).toString().isEmpty());
    // The other client carries on as before.
    QCOMPARE(good->nextAfterHeartbeat(), u"hbs"_s);
    // Only good stays signed on, and a broadcast reaches exactly it.
    QCOMPARE(m_hub->signedOnCount(), 1);
    QCOMPARE(m_hub->broadcast(u"NT"_s, u"t"_s, u"m"_s, nullptr), 1);
    QCOMPARE(good->next(), u"broadcast:NTt~m"_s);
}

// A client that never reads must not make the hub hold its messages without end.
void TestRobotHub::stalledReaderIsCut()
{
    auto good = signedOnClient(u"K2"_s);
    auto stalled = signedOnClient(u"K1"_s);
    QVERIFY(good && stalled);
    // Caps queued output per link at 256 KB.
    m_hub->setMaxPendingOutput(256 * 1024);
    QSignalSpy closed(m_hub.get(), &RobotHub::linkClosed);
    const QString big(32 * 1024, u'x');
    const auto onlyU1 = [](const LinkAccount &acc) { return acc.userId == u"u1"_s; };
    // The kernel's buffers take a few megabytes first; the queue limit is reached after them.
    for (int i = 0; i < 2000 && closed.isEmpty(); ++i)
        m_hub->broadcast(u"NT"_s, u"t"_s, big, onlyU1);
    // closed is checked without running the event loop, so the hub must emit linkClosed from
    // inside a broadcast call once u1's queue passes the limit; the arguments are user id and
    // reason.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.first().at(0).toString(), u"u1"_s);
    QCOMPARE(closed.first().at(1).toString(), u"stalled output"_s);
    // The reading client keeps its link and answers as before.
    QCOMPARE(good->nextAfterHeartbeat(), u"hbs"_s);
}

// Runs this test class with the given command-line arguments; the QTest::qExec result is zero when
// all tests pass.
int runRobotHubTests(int argc, char **argv)
{
    TestRobotHub tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_robotHub.moc"
