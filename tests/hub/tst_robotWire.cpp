/*
 * Checks the robotwire codec on its own: takeLine cutting GBK bytes into decoded lines under a
 * byte limit, parseClientLine splitting client commands into fields, the builders of client lines
 * and server messages, classifyServerText reading server text back, and startsWithMessageWord.
 * Most tests are table-driven, with a _data function defining columns and rows and the matching
 * slot fetching each row and comparing. Builders are checked for exact text and then classified
 * back, so both sides must agree on separators.
 */
#include "robotWire.h"

#include "gbk.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace robotwire;

// addColumn and QFETCH need Frame, ClientKind and ServerKind known to QMetaType to store them in
// table columns.
Q_DECLARE_METATYPE(robotwire::Frame)
Q_DECLARE_METATYPE(robotwire::ClientKind)
Q_DECLARE_METATYPE(robotwire::ServerKind)

class TestRobotWire : public QObject
{
    Q_OBJECT
private slots:
    void takeLine_data();
    void takeLine();
    void takeLineKeepsGbkTrailBytes();
    void parseClientLine_data();
    void parseClientLine();
    void clientLinesRoundTrip();
    void serverMessages_data();
    void serverMessages();
    void messageWords();
};

void TestRobotWire::takeLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Frame>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");

    // size is the bytes consumed including the terminator: 3 + 2 = 5 here, 3 + 1 for a bare LF,
    // and 2 for an empty line whose text is null.
    QTest::newRow("crlf") << QByteArray("hbr\r\nrest") << Frame::Complete << u"hbr"_s << 5;
    QTest::newRow("lf alone") << QByteArray("hbr\nrest") << Frame::Complete << u"hbr"_s << 4;
    QTest::newRow("empty line") << QByteArray("\r\n") << Frame::Complete << QString() << 2;
    // Without a full terminator nothing is consumed; a trailing CR alone still waits for its LF.
    QTest::newRow("no end yet") << QByteArray("rebot:abc|u1") << Frame::Incomplete << QString() << 0;
    QTest::newRow("cr without lf") << QByteArray("hbr\r") << Frame::Incomplete << QString() << 0;
    // Worked: "chatpub:" 8 bytes, "u|" 2, two GBK characters 4, "|s|" 3, two more 4 and CRLF 2,
    // giving 23 bytes for 17 characters of text.
    QTest::newRow("gbk") << gbk::encode(u"chatpub:u|昵称|s|你好\r\n"_s) << Frame::Complete
                         << u"chatpub:u|昵称|s|你好"_s << 23;
    // A NUL, bytes that are not valid GBK (including a lead byte with no trail or followed by
    // ASCII) and control characters all make the line Bad.
    QTest::newRow("nul byte") << QByteArray("hb\0r\r\n", 6) << Frame::Bad << QString() << 0;
    QTest::newRow("invalid gbk") << QByteArray("\xff\xff\xff\r\n") << Frame::Bad << QString() << 0;
    QTest::newRow("lone lead byte at end") << QByteArray("ab\xc4\r\n") << Frame::Bad << QString() << 0;
    QTest::newRow("lead byte before ascii") << QByteArray("\x81 x\r\n") << Frame::Bad << QString() << 0;
    QTest::newRow("escape sequence") << QByteArray("\x1b[2J\r\n") << Frame::Bad << QString() << 0;
    // Exactly kMaxLineBytes of text is accepted, and size adds the two terminator bytes.
    QTest::newRow("longest line") << QByteArray(kMaxLineBytes, 'a') + "\r\n"
                                  << Frame::Complete << QString(kMaxLineBytes, u'a')
                                  << int(kMaxLineBytes + 2);
    // One byte more with a terminator is Bad.
    QTest::newRow("one byte too long") << QByteArray(kMaxLineBytes + 1, 'a') + "\r\n"
                                       << Frame::Bad << QString() << 0;
    // Without a terminator a buffer becomes Bad only at kMaxLineBytes + 2 bytes; at kMaxLineBytes
    // + 1 it stays Incomplete.
    QTest::newRow("too long without end")
        << QByteArray(kMaxLineBytes + 2, 'a') << Frame::Bad << QString() << 0;
    QTest::newRow("long but may still end")
        << QByteArray(kMaxLineBytes + 1, 'a') << Frame::Incomplete << QString() << 0;
}

void TestRobotWire::takeLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Frame, status);
    QFETCH(QString, text);
    QFETCH(int, size);
    const LineFrame line = robotwire::takeLine(bytes);
    QCOMPARE(line.status, status);
    // Text and size are compared only for a complete line, while a Bad frame must explain itself
    // in error.
    if (status == Frame::Complete) {
        QCOMPARE(line.text, text);
        QCOMPARE(line.size, size);
    }
    if (status == Frame::Bad) QVERIFY(!line.error.isEmpty());
}

// Characters whose second GBK byte is "|", "@" or "~" must stay inside their field.
void TestRobotWire::takeLineKeepsGbkTrailBytes()
{
    const QString nick = u"丂亅亊"_s;
    // Premise: a character of the nickname encodes with a "|" byte, so splitting the raw bytes on
    // "|" would break it.
    QVERIFY(gbk::encode(nick).contains('|'));
    // The text also holds a real "|" between such characters, so fields must be split on decoded
    // characters.
    const QByteArray wire = frame(chatPubLine(u"u1"_s, nick, u"s1"_s, u"亅|亊"_s));
    const LineFrame line = robotwire::takeLine(wire);
    QCOMPARE(line.status, Frame::Complete);
    const std::optional<ClientLine> parsed = robotwire::parseClientLine(line.text);
    QVERIFY(parsed);
    QCOMPARE(parsed->nickname, nick);
    QCOMPARE(parsed->scopeCode, u"s1"_s);
    QCOMPARE(parsed->text, u"亅|亊"_s);

    // The same holds for the server chat message, built, framed, cut and classified back.
    const ServerMessage msg =
        classifyServerText(robotwire::takeLine(frame(chatPubMessage(u"u1"_s, nick, u"x"_s))).text);
    QCOMPARE(msg.nickname, nick);
    QCOMPARE(msg.body, u"x"_s);
}

void TestRobotWire::parseClientLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<ClientKind>("kind");
    QTest::addColumn<QStringList>("fields"); // link key, user id, nickname, scope, text
    QTest::addColumn<bool>("rejoin");

    // A plain sign-on leaves nickname and text empty; only the chat form carries a nickname and
    // the flag, and "t" sets rejoin.
    QTest::newRow("sign-on") << u"rebot:K1|u1|S"_s << true << ClientKind::SignOn
                             << QStringList{u"K1"_s, u"u1"_s, {}, u"S"_s, {}} << false;
    QTest::newRow("chat sign-on joined") << u"rebot2:K1|u1@小王@t|S"_s << true << ClientKind::SignOn
                                         << QStringList{u"K1"_s, u"u1"_s, u"小王"_s, u"S"_s, {}} << true;
    // An empty nickname between the two "@" separators is allowed.
    QTest::newRow("chat sign-on empty nick") << u"rebot2:K1|u1@@f|S"_s << true << ClientKind::SignOn
                                             << QStringList{u"K1"_s, u"u1"_s, {}, u"S"_s, {}} << false;
    // QStringList(5) is five empty strings, since a heartbeat fills no field.
    QTest::newRow("heartbeat") << u"hbr"_s << true << ClientKind::Heartbeat << QStringList(5) << false;
    QTest::newRow("chat join") << u"chatjoin:u1|小王|S"_s << true << ClientKind::ChatJoin
                               << QStringList{{}, u"u1"_s, u"小王"_s, u"S"_s, {}} << false;
    // The text is everything after the third bar, trailing empty pieces included.
    QTest::newRow("chat message with bars") << u"chatpub:u1|n|S|a|b||"_s << true << ClientKind::ChatPub
                                            << QStringList{{}, u"u1"_s, u"n"_s, u"S"_s, u"a|b||"_s} << false;
    // "bye" is followed directly by the key, with no colon.
    QTest::newRow("farewell") << u"byeK1|u1"_s << true << ClientKind::Bye
                              << QStringList{u"K1"_s, u"u1"_s, {}, {}, {}} << false;
    // Invalid rows carry a placeholder kind and an empty list that the test never compares.
    QTest::newRow("unknown") << u"hello"_s << false << ClientKind::Heartbeat << QStringList() << false;
    // The heartbeat must match exactly, a sign-on needs a non-empty key and all three parts, and
    // the chat form needs a flag of "t" or "f".
    QTest::newRow("heartbeat with tail")
        << u"hbrx"_s << false << ClientKind::Heartbeat << QStringList() << false;
    QTest::newRow("sign-on short") << u"rebot:K1|u1"_s << false << ClientKind::Heartbeat << QStringList()
                                   << false;
    QTest::newRow("sign-on no key") << u"rebot:|u1|S"_s << false << ClientKind::Heartbeat << QStringList()
                                    << false;
    QTest::newRow("chat sign-on no flag")
        << u"rebot2:K1|u1@n|S"_s << false << ClientKind::Heartbeat << QStringList() << false;
    QTest::newRow("chat sign-on bad flag")
        << u"rebot2:K1|u1@n@x|S"_s << false << ClientKind::Heartbeat << QStringList() << false;
    QTest::newRow("chat message short")
        << u"chatpub:u1|n"_s << false << ClientKind::Heartbeat << QStringList() << false;
    QTest::newRow("farewell short") << u"byeK1"_s << false << ClientKind::Heartbeat << QStringList() << false;
}

void TestRobotWire::parseClientLine()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QFETCH(ClientKind, kind);
    QFETCH(QStringList, fields);
    QFETCH(bool, rejoin);
    QString error;
    // On failure the error text must be filled.
    const std::optional<ClientLine> parsed = robotwire::parseClientLine(line, &error);
    QCOMPARE(parsed.has_value(), valid);
    if (!valid) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(parsed->kind, kind);
    const QStringList got{parsed->linkKey, parsed->userId, parsed->nickname, parsed->scopeCode, parsed->text};
    QCOMPARE(got, fields);
    QCOMPARE(parsed->rejoinChat, rejoin);
}

void TestRobotWire::clientLinesRoundTrip()
{
    // frame appends CRLF, and the chat flag is written as "t" for true and "f" for false.
    QCOMPARE(frame(signOnLine(u"K"_s, u"u1"_s, u"S"_s)), QByteArray("rebot:K|u1|S\r\n"));
    QCOMPARE(chatSignOnLine(u"K"_s, u"u1"_s, u"n"_s, true, u"S"_s), u"rebot2:K|u1@n@t|S"_s);
    QCOMPARE(chatSignOnLine(u"K"_s, u"u1"_s, u"n"_s, false, u"S"_s), u"rebot2:K|u1@n@f|S"_s);
    QCOMPARE(chatJoinLine(u"u1"_s, u"n"_s, u"S"_s), u"chatjoin:u1|n|S"_s);
    QCOMPARE(byeLine(u"K"_s, u"u1"_s), u"byeK|u1"_s);
    // frame also encodes to GBK: one Chinese character becomes two bytes before CRLF.
    QCOMPARE(frame(u"你"_s), QByteArray("\xc4\xe3\r\n"));
}

void TestRobotWire::serverMessages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QStringList>("fields"); // code, title, body, name, sender, nickname

    const QList<ChatMember> two{{u"小王"_s, u"u1"_s}, {u"Bob"_s, u"u2"_s}};
    // QStringList(6) is six empty fields, as a heartbeat carries none.
    QTest::newRow("heartbeat") << heartbeatMessage() << u"hbs"_s << ServerKind::Heartbeat << QStringList(6);
    // The sign-on reply is kept whole as the body.
    QTest::newRow("sign-on ok") << signOnOkMessage(u"hi"_s) << u"rebot:ok:hi"_s << ServerKind::SignOnOk
                                << QStringList{{}, {}, u"rebot:ok:hi"_s, {}, {}, {}};
    // A newline in the body becomes "|".
    QTest::newRow("call") << broadcastMessage(u"TC"_s, u"T"_s, u"a\nb"_s) << u"broadcast:TCT~a|b"_s
                          << ServerKind::Broadcast << QStringList{u"TC"_s, u"T"_s, u"a|b"_s, {}, {}, {}};
    // A "~" in the title becomes the fullwidth "～", so the first "~" still separates title from
    // body; a "~" in the body is kept.
    QTest::newRow("tilde in title") << broadcastMessage(u"NT"_s, u"a~b"_s, u"m~n"_s)
                                    << u"broadcast:NTa～b~m~n"_s << ServerKind::Broadcast
                                    << QStringList{u"NT"_s, u"a～b"_s, u"m~n"_s, {}, {}, {}};
    // An empty notice is just the code followed by the separator.
    QTest::newRow("empty notice") << broadcastMessage(u"NT"_s, {}, {}) << u"broadcast:NT~"_s
                                  << ServerKind::Broadcast << QStringList{u"NT"_s, {}, {}, {}, {}, {}};
    QTest::newRow("kick user") << kickUserMessage(u"bye now"_s) << u"kickuseridbye now"_s
                               << ServerKind::KickUser << QStringList{{}, {}, u"bye now"_s, {}, {}, {}};
    // The member list keeps the given order; its names are checked as listNames below, for ChatAdd
    // only.
    QTest::newRow("chat add") << chatAddMessage(u"Bob"_s, two) << u"chatadd:Bob|userList:小王[u1]~Bob[u2]"_s
                              << ServerKind::ChatAdd << QStringList{{}, {}, {}, u"Bob"_s, {}, {}};
    // first(1) leaves a list holding only 小王.
    QTest::newRow("chat kick") << chatKickMessage(u"Bob"_s, two.first(1))
                               << u"kickout:Bob|userList:小王[u1]"_s << ServerKind::ChatKick
                               << QStringList{{}, {}, {}, u"Bob"_s, {}, {}};
    // Sender id and nickname split at "@", and the body after the first "|" keeps the later bars.
    QTest::newRow("chat message") << chatPubMessage(u"u1"_s, u"小王"_s, u"x|y"_s) << u"chatpub:u1@小王|x|y"_s
                                  << ServerKind::ChatPub
                                  << QStringList{{}, {}, u"x|y"_s, {}, u"u1"_s, u"小王"_s};
    QTest::newRow("admin line") << chatAdmMessage(u"Admin"_s, u"机器人"_s, u"hello"_s)
                                << u"chatAdm:Admin@机器人|hello"_s << ServerKind::ChatAdm
                                << QStringList{{}, {}, u"hello"_s, {}, u"Admin"_s, u"机器人"_s};
}

void TestRobotWire::serverMessages()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(ServerKind, kind);
    QFETCH(QStringList, fields);
    // First confirms the builder's exact text, then that classifying it recovers every field.
    QCOMPARE(text, expected);
    const ServerMessage msg = classifyServerText(text);
    QCOMPARE(msg.kind, kind);
    const QStringList got{msg.code, msg.title, msg.body, msg.name, msg.senderId, msg.nickname};
    QCOMPARE(got, fields);
    if (kind == ServerKind::ChatAdd) QCOMPARE(msg.listNames, (QStringList{u"小王"_s, u"Bob"_s}));
}

void TestRobotWire::messageWords()
{
    // Matches a message word at the start, whether followed by other text or standing alone as
    // "kick"; the match is case-sensitive, so "Broadcast" fails.
    QVERIFY(startsWithMessageWord(u"kickuserid now"_s));
    QVERIFY(startsWithMessageWord(u"kick"_s));
    QVERIFY(startsWithMessageWord(u"hbs is here"_s));
    QVERIFY(startsWithMessageWord(u"broadcast:x"_s));
    QVERIFY(!startsWithMessageWord(u"明天休市"_s));
    QVERIFY(!startsWithMessageWord(u"Broadcast"_s));
    // Text without a message word is classified Plain, which is the text the hub's sendPlain
    // accepts.
    QCOMPARE(classifyServerText(u"明天休市"_s).kind, ServerKind::Plain);
}

// Runs this test class with the given arguments; the QTest::qExec result is zero when all tests
// pass.
int runRobotWireTests(int argc, char **argv)
{
    TestRobotWire tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_robotWire.moc"
