// The business service driven by the client's own binding over 127.0.0.1.
#include "Des.h"
#include "IServerBusiness.h"
#include "serverFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"h_Tupqe_"_s;

QString enc(const QString &plain)
{
    return DesEncryptHex(plain, kKey);
}

QString registration(const QString &userId, const QString &password, const QString &nick = u"Reg"_s)
{
    QJsonObject o{{u"userid"_s, userId},         {u"username"_s, nick},
                  {u"qq"_s, u"778899"_s},        {u"mobile"_s, u"13800000000"_s},
                  {u"phone"_s, u""_s},           {u"email"_s, u""_s},
                  {u"userpwd"_s, password},      {u"salecode"_s, u"1111"_s},
                  {u"productid"_s, u"ABC123"_s}, {u"orgno"_s, u"ABC"_s},
                  {u"status"_s, u"1"_s},         {u"roleid"_s, u"5"_s},
                  {u"level"_s, u"2"_s},          {u"expiredate"_s, u"2030-01-01 00:00:00"_s},
                  {u"creattime"_s, u""_s}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

class BusinessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_server.addAccount(makeAccount(u"dave0001"_s, u"main"_s, u"1"_s), u"pass-dave"_s);
        m_server.addAccount(makeAccount(u"off00001"_s, u"main"_s, u"1"_s, false), u"pass-off"_s);
        Account expired = makeAccount(u"late0001"_s);
        expired.expiry = u"2001-01-01 00:00:00"_s;
        m_server.addAccount(expired, u"pass-late"_s);
        m_server.onServer([&] { seedBoards(); });
        m_service = BindBusinessService(true, m_server.serviceUrl() + u"?wsdl"_s);
    }

    void cleanupTestCase() { m_server.stop(); }

    void signInHandsOverTheAccountAndALiveLinkKey()
    {
        const QString reply = m_service->logonAuthN(u"dave0001"_s, enc(u"pass-dave"_s), u"192.168.1.20"_s);
        QVERIFY2(reply.startsWith(u"000:"), qPrintable(reply));
        const QStringList f = reply.split(u':');
        QCOMPARE(f.size(), 10);
        QCOMPARE(f[2], u"nick-dave0001"_s);
        QCOMPARE(f[3], u"main"_s);
        QCOMPARE(f[5].size(), 32);
        QCOMPARE(f[8], u"1"_s);
        QCOMPARE(f[9], u"123456"_s);
        std::optional<SessionAccount> linked;
        m_server.onServer([&] { linked = m_server.server().store().accountForLink(u"dave0001"_s, f[5]); });
        QVERIFY(linked);
        QCOMPARE(linked->nickname, u"nick-dave0001"_s);
        // Each sign-in gets its own key.
        const QString again = m_service->logonAuthN(u"dave0001"_s, enc(u"pass-dave"_s), u"192.168.1.20"_s);
        QVERIFY(again.split(u':').value(5) != f[5]);
    }

    void refusedSignIns_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reply");
        QTest::newRow("wrong password") << u"dave0001"_s << u"pass-davE"_s << u"001"_s;
        QTest::newRow("unknown user") << u"nobody01"_s << u"pass-dave"_s << u"001"_s;
        QTest::newRow("user id with blanks is another id") << u" dave0001"_s << u"pass-dave"_s << u"001"_s;
        QTest::newRow("SQL in the user id") << u"dave0001' --"_s << u"pass-dave"_s << u"001"_s;
        QTest::newRow("disabled") << u"off00001"_s << u"pass-off"_s << u"002"_s;
        QTest::newRow("expired") << u"late0001"_s << u"pass-late"_s << u"002"_s;
    }

    void refusedSignIns()
    {
        QFETCH(QString, userId);
        QFETCH(QString, password);
        QFETCH(QString, reply);
        QCOMPARE(m_service->logonAuthN(userId, enc(password), u"10.1.1.1"_s), reply);
    }

    void boardsShowWhatTheScopeAndLevelMaySee()
    {
        const QJsonArray calls =
            QJsonDocument::fromJson(m_service->getTradePoints(enc(u"main1"_s)).toUtf8()).array();
        QStringList kinds;
        for (const QJsonValue &v : calls)
            kinds << v[u"kind"_s].toString();
        // Open calls first (newest first), then closed ones newest first; the
        // other scope's call and the VIP call are not shown.
        QCOMPARE(kinds, (QStringList{u"open-new"_s, u"open-old"_s, u"closed-new"_s, u"closed-old"_s}));
        const QJsonObject open = calls[0].toObject();
        QCOMPARE(open[u"status"_s].toInt(-1), 0);
        QCOMPARE(open[u"tx_cd"_s].toString(), u"001"_s);
        QCOMPARE(open[u"open_point"_s].toString(), u"3450"_s);
        QCOMPARE(open[u"stop_point"_s].toString(), u"3420"_s);
        QCOMPARE(open[u"win_point"_s].toString(), u"3500"_s);
        QCOMPARE(open[u"open_reason"_s].toString(), u"突破"_s);
        QVERIFY(open[u"close_time"_s].isNull());
        const QJsonObject closed = calls[2].toObject();
        QCOMPARE(closed[u"status"_s].toInt(), 1);
        QCOMPARE(closed[u"close_point"_s].toString(), u"3440"_s);
        QCOMPARE(closed[u"close_time"_s].toString(), u"2024-03-03 12:00:00"_s);

        const QJsonArray vip =
            QJsonDocument::fromJson(m_service->getTradePoints(enc(u"main2"_s)).toUtf8()).array();
        QCOMPARE(vip.size(), 5);

        const QJsonArray notices =
            QJsonDocument::fromJson(m_service->getAnnouncement(enc(u"main0"_s)).toUtf8()).array();
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[0][u"noticeDate"_s].toString(), u"2024-04-02 09:00:00"_s);
        QVERIFY(notices[0][u"title"_s].isNull());
        QCOMPARE(notices[0][u"noticeContent"_s].toString(), u"无标题"_s);
        QCOMPARE(notices[1][u"title"_s].toString(), u"标题"_s);
        QVERIFY(notices[1][u"id"_s].toInteger() > 0);
        const QJsonArray newest =
            QJsonDocument::fromJson(m_service->getAnnouncementN(enc(u"main0"_s)).toUtf8()).array();
        QCOMPARE(newest.size(), 1);
        QCOMPARE(newest[0][u"id"_s], notices[0][u"id"_s]);
    }

    void registrationIsCheckedAgainOnTheServer_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("result");
        QTest::newRow("registered") << registration(u"newuser1"_s, u"pw-new-1"_s) << 1;
        QTest::newRow("id exists") << registration(u"newuser1"_s, u"pw-other"_s) << 0;
        QTest::newRow("id too short") << registration(u"abc"_s, u"pw-new-1"_s) << -1;
        QTest::newRow("id with @") << registration(u"abc@defg"_s, u"pw-new-1"_s) << -1;
        QTest::newRow("id with colon") << registration(u"abc:defg"_s, u"pw-new-1"_s) << -1;
        QTest::newRow("three Chinese characters") << registration(u"注册用"_s, u"pw-new-1"_s) << 1;
        QTest::newRow("password too short") << registration(u"newuser2"_s, u"12345"_s) << -1;
        QTest::newRow("nickname with |") << registration(u"newuser3"_s, u"pw-new-1"_s, u"a|b"_s) << -1;
        QTest::newRow("nickname over 30")
            << registration(u"newuser4"_s, u"pw-new-1"_s, QString(16, u'汉')) << -1;
        QTest::newRow("not JSON") << u"{userid:"_s << -1;
    }

    void registrationIsCheckedAgainOnTheServer()
    {
        QFETCH(QString, document);
        QFETCH(int, result);
        QCOMPARE(m_service->registerUser(enc(document)), result);
    }

    void newAccountGetsServerChosenRightsAndCanSignIn()
    {
        // The document asked for level "2"; the server gives level "0".
        const QString reply = m_service->logonAuthN(u"newuser1"_s, enc(u"pw-new-1"_s), u"10.0.0.9"_s);
        QVERIFY2(reply.startsWith(u"000:"), qPrintable(reply));
        QCOMPARE(reply.split(u':').value(8), u"0"_s);
        QCOMPARE(reply.split(u':').value(9), m_server.settings().newAccountRights);
        QCOMPARE(m_service->existMobile(u"13800000000"_s, u""_s), 1);
        QCOMPARE(m_service->existMobile(u"13800000000"_s, u"newuser1"_s), 1); // also held by 注册用
        QCOMPARE(m_service->existMobile(u"13900000000"_s, u""_s), 0);
    }

    void nicknameChangeNeedsASignedInUser()
    {
        QCOMPARE(m_service->alterUserNick(u"注册用"_s, u"新昵称"_s), 1); // never signed in
        QVERIFY(m_service->logonAuthN(u"注册用"_s, enc(u"pw-new-1"_s), u"10.0.0.9"_s).startsWith(u"000:"));
        QCOMPARE(m_service->alterUserNick(u" 注册用 "_s, u"新昵称"_s), 0);
        QCOMPARE(m_service->alterUserNick(u"注册用"_s, u"bad@nick"_s), 1);
        QCOMPARE(m_service->alterUserNick(u"注册用"_s, u"  "_s), 1);
        QCOMPARE(m_service->logonAuthN(u"注册用"_s, enc(u"pw-new-1"_s), u"x"_s).split(u':').value(2),
                 u"新昵称"_s);
    }

    void passwordChangeChecksTheOldPassword()
    {
        QCOMPARE(m_service->alterPwd(u"dave0001"_s, enc(u"wrong-old"_s), enc(u"pass-new"_s)), 1);
        QCOMPARE(m_service->alterPwd(u"dave0001"_s, enc(u"pass-dave"_s), enc(u"123"_s)), 1);
        QCOMPARE(m_service->alterPwd(u"dave0001"_s, enc(u"pass-dave"_s), enc(u"pass-new "_s)), 0);
        QCOMPARE(m_service->logonAuthN(u"dave0001"_s, enc(u"pass-dave"_s), u"x"_s), u"001"_s);
        QVERIFY(m_service->logonAuthN(u"dave0001"_s, enc(u"pass-new "_s), u"x"_s).startsWith(u"000:"));
    }

    void operationsTheClientNeverCalls()
    {
        QCOMPARE(m_service->authSmKaptcha(u"13800000000"_s, u"1234"_s, u""_s), 2);
        QCOMPARE(m_service->userNotChat(u"newuser1"_s), 0);
        QCOMPARE(m_service->userNotChat(u"off00001"_s), 1);
        QCOMPARE(m_service->userNotChat(u"nobody01"_s), 1);
        QVERIFY(m_service->logonAuth(u"newuser1"_s, enc(u"pw-new-1"_s), u"x"_s).startsWith(u"000:"));
    }

    void directModeAndFaultsReachTheCaller()
    {
        IServerBusinessRef direct = BindBusinessService(false, m_server.serviceUrl());
        QCOMPARE(direct->logonAuthN(u"nobody01"_s, enc(u"x"_s), u"x"_s), u"001"_s);
        QVERIFY_THROWS_EXCEPTION(ServiceError, direct->getTradePoints(u"not-hex"_s));
    }

private:
    void seedBoards()
    {
        Publisher &p = m_server.server().publisher();
        const auto call = [&](const QString &kind, const QString &openTime, const QString &scope,
                              const QString &level) {
            TradeCall c;
            c.kind = kind;
            c.txCd = u"001"_s;
            c.openTime = openTime;
            c.openPoint = u"3450"_s;
            c.stopPoint = u"3420"_s;
            c.winPoint = u"3500"_s;
            c.openReason = u"突破"_s;
            c.scope = scope;
            c.minLevel = level;
            return p.openCall(c).id;
        };
        const qint64 old = call(u"closed-old"_s, u"2024-03-01 10:00:00"_s, u"*"_s, u"0"_s);
        const qint64 young = call(u"closed-new"_s, u"2024-03-02 10:00:00"_s, u"main"_s, u"0"_s);
        call(u"open-old"_s, u"2024-03-03 10:00:00"_s, u"*"_s, u"1"_s);
        call(u"open-new"_s, u"2024-03-04 10:00:00"_s, u"main"_s, u"0"_s);
        call(u"vip-only"_s, u"2024-03-05 10:00:00"_s, u"*"_s, u"2"_s);
        call(u"elsewhere"_s, u"2024-03-05 10:00:00"_s, u"south"_s, u"0"_s);
        p.closeCall(old, u"2024-03-02 12:00:00"_s, u"3460"_s);
        p.closeCall(young, u"2024-03-03 12:00:00"_s, u"3440"_s);
        Notice titled;
        titled.noticeDate = u"2024-04-01 09:00:00"_s;
        titled.title = u"标题"_s;
        titled.content = u"内容"_s;
        p.publishNotice(titled);
        Notice untitled;
        untitled.noticeDate = u"2024-04-02 09:00:00"_s;
        untitled.content = u"无标题"_s;
        p.publishNotice(untitled);
        Notice vip = titled;
        vip.minLevel = u"2"_s;
        vip.noticeDate = u"2024-04-03 09:00:00"_s;
        p.publishNotice(vip);
    }

    ServerUnderTest m_server;
    IServerBusinessRef m_service;
};

std::unique_ptr<QObject> makeServiceTest()
{
    return std::make_unique<BusinessTest>();
}

#include "tst_business.moc"
