// The HTTP layer, the update folder, notice pages and bad input over a real socket.
#include "Des.h"
#include "httpMessage.h"
#include "serverFixture.h"
#include "soapEnvelope.h"
#include "wsdl.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray post(const QByteArray &body, const QByteArray &path = "/Talvex/services/IServerBusiness")
{
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nSOAPAction: \"\"\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray get(const QByteArray &target, const QByteArray &extraHeaders = "Host: 127.0.0.1\r\n")
{
    return "GET " + target + " HTTP/1.1\r\n" + extraHeaders + "Connection: close\r\n\r\n";
}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class HttpTest : public QObject
{
    Q_OBJECT

private slots:
    void parserFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status"); // ParseStatus
        QTest::addColumn<int>("errorStatus");
        QTest::addColumn<int>("frameSize");
        const QByteArray ok = "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
        QTest::newRow("complete") << ok << int(http::ParseStatus::Complete) << 0 << int(ok.size());
        QTest::newRow("pipelined: first frame only")
            << ok + ok << int(http::ParseStatus::Complete) << 0 << int(ok.size());
        QTest::newRow("body incomplete")
            << ok.left(ok.size() - 1) << int(http::ParseStatus::Incomplete) << 0 << 0;
        QTest::newRow("header incomplete")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n") << int(http::ParseStatus::Incomplete) << 0 << 0;
        QTest::newRow("bad request line")
            << QByteArray("GARBAGE\r\n\r\n") << int(http::ParseStatus::Bad) << 400 << 0;
        QTest::newRow("bad version") << QByteArray("GET / HTTP/2.0\r\n\r\n") << int(http::ParseStatus::Bad)
                                     << 505 << 0;
        QTest::newRow("chunked") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                 << int(http::ParseStatus::Bad) << 411 << 0;
        QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n")
                                         << int(http::ParseStatus::Bad) << 400 << 0;
        QTest::newRow("body over the cap, refused on the header")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2000\r\n\r\n") << int(http::ParseStatus::Bad)
            << 413 << 0;
        QTest::newRow("endless header") << QByteArray(20000, 'a') << int(http::ParseStatus::Bad) << 431 << 0;
    }

    void parserFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(int, errorStatus);
        QFETCH(int, frameSize);
        http::Limits limits;
        limits.maxBodyBytes = 1000;
        const http::ParseResult r = http::parse(bytes, limits);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.errorStatus, errorStatus);
        QCOMPARE(int(r.frameSize), frameSize);
        if (r.status == http::ParseStatus::Complete) QCOMPARE(r.request.body, QByteArray("abc"));
    }

    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_server.addAccount(makeAccount(u"carol001"_s), u"secret-1"_s);
        const QString pub = m_server.settings().publishFolder;
        writeFile(pub + u"/version.ini"_s, "[version]\nmajor=1\nminor=2\n");
        writeFile(pub + u"/silver/Update.xml"_s, "<?xml version=\"1.0\"?><Updates/>");
        writeFile(m_server.dir() + u"/secret.txt"_s, "outside");
        QFile::link(m_server.dir() + u"/secret.txt"_s, pub + u"/link.txt"_s);
        m_server.onServer([&] {
            Notice n;
            n.noticeDate = u"2024-05-01 08:00:00"_s;
            n.title = u"<script>alert(1)</script>"_s;
            n.content = u"a & b\nline <two>"_s;
            m_noticeId = m_server.server().publisher().publishNotice(n).id;
        });
    }

    void badInputGetsItsErrorAndServingGoesOn_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("bodyHas");
        const auto call = [](const QString &op, const QStringList &args) {
            return post(soap::writeRequest(op, args));
        };
        const QString key = u"h_Tupqe_"_s;
        QTest::newRow("malformed XML")
            << post("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/"
                    "envelope/\"><SOAP-ENV:Body><logonAuthN>")
            << 500 << QByteArray("Fault");
        QTest::newRow("not XML at all") << post("hello") << 500 << QByteArray("Malformed SOAP request");
        QTest::newRow("unknown operation")
            << call(u"dropTables"_s, {u"a"_s}) << 500 << QByteArray("Unknown operation");
        QTest::newRow("too few parameters")
            << call(u"logonAuthN"_s, {u"a"_s}) << 500 << QByteArray("takes 3");
        QTest::newRow("too many parameters")
            << call(u"getTradePoints"_s, {u"a"_s, u"b"_s}) << 500 << QByteArray("takes 1");
        QTest::newRow("password not hex") << call(u"logonAuthN"_s, {u"carol001"_s, u"zz"_s, u"1.2.3.4"_s})
                                          << 500 << QByteArray("cannot be deciphered");
        QTest::newRow("request value under another key")
            << call(u"getTradePoints"_s, {DesEncryptHex(u"main1"_s, u"otherkey"_s)}) << 500
            << QByteArray("cannot be deciphered");
        QTest::newRow("request value without level")
            << call(u"getAnnouncement"_s, {DesEncryptHex(u"x"_s, key)}) << 500
            << QByteArray("scope code and level");
        QTest::newRow("SQL in the user id")
            << call(u"logonAuthN"_s, {u"' OR '1'='1"_s, DesEncryptHex(u"secret-1"_s, key), u"1.2.3.4"_s})
            << 200 << QByteArray(">001<");
        QTest::newRow("traversal with ..")
            << get("/Talvex/update/../talvex.db") << 404 << QByteArray("Not found");
        QTest::newRow("traversal encoded")
            << get("/Talvex/update/%2e%2e/secret.txt") << 404 << QByteArray("Not found");
        QTest::newRow("traversal in a sub-folder")
            << get("/Talvex/update/silver/../../secret.txt") << 404 << QByteArray("Not found");
        QTest::newRow("backslash") << get("/Talvex/update/..%5csecret.txt") << 404 << QByteArray("Not found");
        QTest::newRow("symbolic link leading out")
            << get("/Talvex/update/link.txt") << 404 << QByteArray("Not found");
        QTest::newRow("folder listing") << get("/Talvex/update/silver/") << 404 << QByteArray("Not found");
        QTest::newRow("writing the update folder")
            << post("x", "/Talvex/update/version.ini") << 405 << QByteArray("read-only");
        QTest::newRow("oversized body")
            << QByteArray("POST /Talvex/services/IServerBusiness HTTP/1.1\r\nHost: a\r\nContent-Length: "
                          "10000000\r\n\r\n")
            << 413 << QByteArray("larger than");
        QTest::newRow("garbage request line")
            << QByteArray("\x01\x02\x03\r\n\r\n") << 400 << QByteArray("malformed request line");
        QTest::newRow("unknown path") << get("/etc/passwd") << 404 << QByteArray("Not found");
        QTest::newRow("notice id not a number")
            << get("/Talvex/busi/noticeDetail.faces?id=1%20OR%201=1") << 404 << QByteArray("no such notice");
        QTest::newRow("unknown notice")
            << get("/Talvex/busi/noticeDetail.faces?id=999999") << 404 << QByteArray("no such notice");
        QTest::newRow("service without ?wsdl")
            << get("/Talvex/services/IServerBusiness") << 404 << QByteArray("wsdl");
    }

    void badInputGetsItsErrorAndServingGoesOn()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, bodyHas);
        const QByteArray response = m_server.raw(request);
        QCOMPARE(ServerUnderTest::statusOf(response), status);
        QVERIFY2(ServerUnderTest::bodyOf(response).contains(bodyHas),
                 ServerUnderTest::bodyOf(response).constData());
        // The server still answers a good request afterwards.
        const QByteArray after = m_server.raw(get("/Talvex/update/version.ini"));
        QCOMPARE(ServerUnderTest::statusOf(after), 200);
    }

    void updateFolderServesFiles_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("version file")
            << QByteArray("/Talvex/update/version.ini") << QByteArray("[version]\nmajor=1");
        QTest::newRow("product sub-folder")
            << QByteArray("/Talvex/update/silver/Update.xml") << QByteArray("<Updates/>");
    }

    void updateFolderServesFiles()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, content);
        const QByteArray r = m_server.raw(get(target));
        QCOMPARE(ServerUnderTest::statusOf(r), 200);
        QVERIFY(ServerUnderTest::bodyOf(r).contains(content));
    }

    void noticePageIsEscaped()
    {
        const QByteArray r =
            m_server.raw(get("/Talvex/busi/noticeDetail.faces?id=" + QByteArray::number(m_noticeId)));
        QCOMPARE(ServerUnderTest::statusOf(r), 200);
        const QByteArray body = ServerUnderTest::bodyOf(r);
        QVERIFY(!body.contains("<script>"));
        QVERIFY(body.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
        QVERIFY(body.contains("a &amp; b<br>line &lt;two&gt;"));
        QVERIFY(body.contains("2024-05-01 08:00:00"));
    }

    void wsdlAddressFollowsTheClientsAddress_data()
    {
        QTest::addColumn<QByteArray>("hostHeader");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name and port") << QByteArray("Host: talvex.example:8080\r\n")
                                       << u"http://talvex.example:8080/Talvex/services/IServerBusiness"_s;
        QTest::newRow("markup in Host falls back") << QByteArray("Host: a\"><x\r\n") << QString();
        QTest::newRow("no Host falls back") << QByteArray() << QString();
    }

    void wsdlAddressFollowsTheClientsAddress()
    {
        QFETCH(QByteArray, hostHeader);
        QFETCH(QString, expected);
        if (expected.isEmpty()) expected = m_server.serviceUrl();
        const QByteArray r = m_server.raw(get("/Talvex/services/IServerBusiness?wsdl", hostHeader));
        QCOMPARE(ServerUnderTest::statusOf(r), 200);
        const soap::WsdlLookup found = soap::findPortAddress(ServerUnderTest::bodyOf(r), u"IServerBusiness"_s,
                                                             u"IServerBusinessHttpPort"_s);
        QVERIFY2(found.ok, qPrintable(found.error));
        QCOMPARE(found.address, expected);
    }

    void keepAliveAnswersPipelinedRequestsInOrder()
    {
        const QByteArray one = "GET /Talvex/update/version.ini HTTP/1.1\r\nHost: a\r\n\r\n";
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(s.waitForConnected(5000));
        s.write(one + one + get("/Talvex/update/silver/Update.xml"));
        QByteArray got;
        while (s.waitForReadyRead(5000)) // the last request asks the server to close
            got += s.readAll();
        QCOMPARE(got.count("HTTP/1.1 200 OK"), 3);
        QVERIFY(got.endsWith("<Updates/>"));
    }

    void cleanupTestCase() { m_server.stop(); }

private:
    ServerUnderTest m_server;
    qint64 m_noticeId = 0;
};

std::unique_ptr<QObject> makeHttpTest()
{
    return std::make_unique<HttpTest>();
}

#include "tst_http.moc"
