// The request cipher, the SOAP messages and the business-service client over real HTTP.
#include "Des.h"
#include "IServerBusiness.h"
#include "fakeHttpServer.h"
#include "operations.h"
#include "soapEnvelope.h"
#include "wsdl.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Tests the client side of the business service in three layers. The first is the DES routines
// that encrypt request fields. The second is the SOAP writers and readers and the WSDL builder.
// The third is IServerBusiness clients from BindBusinessService talking over real HTTP to a
// FakeHttpServer. envelopeFor reproduces the exact envelope writeRequest emits around an inner
// body. FakeHttpServer records every request, so tests compare method, path, headers and body byte
// for byte after the calls.
const QString kKey = u"h_Tupqe_"_s;

// Same prefix and suffix writeRequest emits, including the XML declaration, the three namespace
// declarations and the trailing newline; any change to the writer's layout must be matched here.
QByteArray envelopeFor(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<SOAP-ENV:Body>" +
           inner + "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
}

// Fake server response with the given body and a status of 200 unless another is passed.
FakeHttpServer::Response reply(const QByteArray &body, int status = 200)
{
    FakeHttpServer::Response r;
    r.status = status;
    r.body = body;
    return r;
}

} // namespace

class TestService : public QObject
{
    Q_OBJECT

private slots:
    // ---- DES ----
    void desKnownAnswers_data()
    {
        // Single-block cases as 64-bit key, plaintext and ciphertext; the last row clears the
        // key's lowest bit and expects the same ciphertext, since DES ignores each key byte's
        // parity bit.
        QTest::addColumn<quint64>("key");
        QTest::addColumn<quint64>("plain");
        QTest::addColumn<quint64>("cipher");
        QTest::newRow("worked example")
            << 0x133457799BBCDFF1ull << 0x0123456789ABCDEFull << 0x85E813540F0AB405ull;
        QTest::newRow("zero result") << 0x0E329232EA6D0D73ull << 0x8787878787878787ull
                                     << 0x0000000000000000ull;
        QTest::newRow("variable plaintext 1")
            << 0x0101010101010101ull << 0x8000000000000000ull << 0x95F8A5E5DD31D900ull;
        QTest::newRow("variable plaintext 64")
            << 0x0101010101010101ull << 0x0000000000000001ull << 0x166B40B44ABA4BD6ull;
        QTest::newRow("variable key 1")
            << 0x8001010101010101ull << 0x0000000000000000ull << 0x95A8D72813DAA94Dull;
        QTest::newRow("permutation 1")
            << 0x1046913489980131ull << 0x0000000000000000ull << 0x88D55E54F54C97B4ull;
        QTest::newRow("sbox 1") << 0x7CA110454A1A6E57ull << 0x01A1D6D039776742ull << 0x690F5B0D9A26939Bull;
        QTest::newRow("parity ignored")
            << 0x133457799BBCDFF0ull << 0x0123456789ABCDEFull << 0x85E813540F0AB405ull;
    }
    void desKnownAnswers()
    {
        QFETCH(quint64, key);
        QFETCH(quint64, plain);
        QFETCH(quint64, cipher);
        // Each row is checked both ways: encryption gives cipher, and decryption with the same key
        // gives plain back.
        QCOMPARE(desBlock(plain, key, false), cipher);
        QCOMPARE(desBlock(cipher, key, true), plain);
    }

    void desPaddingAndKeys()
    {
        // The same eight bytes as kKey, for the byte-level functions.
        const QByteArray k = "h_Tupqe_";
        // Padding is always added and only ever touches the last block.
        QCOMPARE(DesEncryptHex(QString(), kKey).size(), 16);
        QCOMPARE(desDecryptBytes(desEncryptBytes("", k), k), QByteArray());
        const QByteArray seven = desEncryptBytes("1234567", k);
        // Seven bytes fit one block with one padding byte; eight bytes need a second block holding
        // padding only, equal to the encryption of empty input.
        QCOMPARE(seven.size(), 8);
        const QByteArray eight = desEncryptBytes("12345678", k);
        QCOMPARE(eight.size(), 16);
        QCOMPARE(eight.mid(8), desEncryptBytes("", k)); // a whole block of eights
        // The first block is plain DES of the first 8 bytes under the key.
        QCOMPARE(eight.left(8).toHex(),
                 QByteArray::number(desBlock(0x3132333435363738ull, 0x685F54757071655Full, false), 16)
                     .rightJustified(16, '0'));
        // Key longer than 8 is cut; shorter is zero-extended.
        QCOMPARE(DesEncryptHex(u"abc"_s, u"h_Tupqe_XYZ"_s), DesEncryptHex(u"abc"_s, kKey));
        QCOMPARE(desEncryptBytes("abc", "key"), desEncryptBytes("abc", QByteArray("key\0\0\0\0\0", 8)));
        // Deterministic, upper-case hexadecimal.
        const QString hex = DesEncryptHex(u"密码 password"_s, kKey);
        QCOMPARE(hex, DesEncryptHex(u"密码 password"_s, kKey));
        // Output is whole 16-digit blocks of upper-case hex, and decryption also accepts lower
        // case.
        QVERIFY(QRegularExpression(u"^([0-9A-F]{16})+$"_s).match(hex).hasMatch());
        QCOMPARE(DesDecryptHex(hex, kKey), u"密码 password"_s);
        QCOMPARE(DesDecryptHex(hex.toLower(), kKey), u"密码 password"_s);
    }

    // Input ending in a zero byte is refused with a DesError carrying exactly this message, even
    // under a one-byte key.
    void desTrailingZeroByte()
    {
        try {
            desEncryptBytes(QByteArray("ab\0", 3), "k");
            QFAIL("no error");
        } catch (const DesError &e) {
            QCOMPARE(e.message(), u"Error: the last char is NULL char."_s);
        }
    }

    void desDecryptErrors_data()
    {
        // Each row must make DesDecryptHex throw DesError: empty text, non-hex digits, an odd
        // digit count, a length short of a whole block, and text encrypted under another key,
        // whose padding does not check out.
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << QString();
        QTest::newRow("not hex") << u"ZZ00000000000000"_s;
        QTest::newRow("odd length") << u"ABC"_s;
        QTest::newRow("partial block") << u"0011223344"_s;
        QTest::newRow("wrong key / bad padding") << DesEncryptHex(u"hello"_s, u"otherkey"_s);
    }
    void desDecryptErrors()
    {
        QFETCH(QString, hex);
        QVERIFY_THROWS_EXCEPTION(DesError, DesDecryptHex(hex, kKey));
    }

    // Compares against the openssl command on 24 random keys and plaintexts of 1 to 39 bytes, byte
    // for byte with padding; skips when openssl is missing.
    void desAgreesWithOpenssl()
    {
        const QString openssl = QStandardPaths::findExecutable(u"openssl"_s);
        if (openssl.isEmpty()) QSKIP("openssl is not installed");
        auto *rng = QRandomGenerator::global();
        for (int round = 0; round < 24; ++round) {
            QByteArray key(8, '\0'), plain(static_cast<int>(rng->bounded(1, 40)), '\0');
            for (char &c : key)
                c = static_cast<char>(rng->bounded(256));
            // Plaintext bytes range over 1 to 255, so the last byte is never zero, which
            // desEncryptBytes refuses.
            for (char &c : plain)
                c = static_cast<char>(rng->bounded(1, 256));
            QProcess p;
            p.start(openssl, {u"enc"_s, u"-des-ecb"_s, u"-K"_s, QString::fromLatin1(key.toHex()),
                              u"-provider"_s, u"legacy"_s, u"-provider"_s, u"default"_s});
            QVERIFY(p.waitForStarted());
            p.write(plain);
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished());
            // A nonzero exit is taken to mean DES is unavailable in this openssl build, so the
            // test skips instead of failing.
            if (p.exitCode() != 0) QSKIP("openssl has no legacy provider for DES");
            QCOMPARE(desEncryptBytes(plain, key).toHex(), p.readAllStandardOutput().toHex());
            QCOMPARE(desDecryptBytes(desEncryptBytes(plain, key), key), plain);
        }
    }

    // ---- SOAP messages ----
    void requestBodies_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("inner");
        const QByteArray ns = "<%1 xmlns=\"http://service.talvex.orvane\">";
        QTest::newRow("logonAuthN")
            << u"logonAuthN"_s << QStringList{u"demo"_s, u"ABCD"_s, u"10.0.0.2"_s}
            << QByteArray("<logonAuthN xmlns=\"http://service.talvex.orvane\"><in0>demo</in0>"
                          "<in1>ABCD</in1><in2>10.0.0.2</in2></logonAuthN>");
        QTest::newRow("getAnnouncement")
            << u"getAnnouncement"_s << QStringList{u"0F"_s}
            << QByteArray("<getAnnouncement xmlns=\"http://service.talvex.orvane\">"
                          "<in0>0F</in0></getAnnouncement>");
        QTest::newRow("registerUser") << u"registerUser"_s << QStringList{u"AA"_s}
                                      << QByteArray("<registerUser xmlns=\"http://service.talvex.orvane\">"
                                                    "<in0>AA</in0></registerUser>");
        QTest::newRow("getTradePoints")
            << u"getTradePoints"_s << QStringList{u"BB"_s}
            << QByteArray("<getTradePoints xmlns=\"http://service.talvex.orvane\">"
                          "<in0>BB</in0></getTradePoints>");
        // Markup characters in an argument go out as entities, and non-ASCII text as UTF-8 bytes.
        QTest::newRow("alterUserNick") << u"alterUserNick"_s << QStringList{u"demo"_s, u"银<&>"_s}
                                       << QByteArray("<alterUserNick xmlns=\"http://service.talvex.orvane\">"
                                                     "<in0>demo</in0><in1>\xe9\x93\xb6&lt;&amp;&gt;</in1>"
                                                     "</alterUserNick>");
        QTest::newRow("alterPwd") << u"alterPwd"_s << QStringList{u"demo"_s, u"01"_s, u"02"_s}
                                  << QByteArray(
                                         "<alterPwd xmlns=\"http://service.talvex.orvane\"><in0>demo</in0>"
                                         "<in1>01</in1><in2>02</in2></alterPwd>");
    }
    void requestBodies()
    {
        QFETCH(QString, op);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, inner);
        // The written request must match byte for byte, and reading it back must give the same
        // operation, the service namespace and the same arguments.
        QCOMPARE(soap::writeRequest(op, args), envelopeFor(inner));
        const soap::RequestResult parsed = soap::readRequest(soap::writeRequest(op, args));
        QCOMPARE(parsed.status, soap::Status::Complete);
        QCOMPARE(parsed.request.operation, op);
        QCOMPARE(parsed.request.ns, soap::kServiceNamespace);
        QCOMPARE(parsed.request.args, args);
    }

    void readRequestRefusesBadInput_data()
    {
        // Each row must read as Bad with an error text: not XML, cut short, elements outside the
        // SOAP namespace, an empty body, an unexpected child, and markup nested inside an
        // argument.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not xml") << QByteArray("hello");
        QTest::newRow("truncated") << soap::writeRequest(u"logonAuthN"_s, {u"a"_s}).chopped(20);
        QTest::newRow("no envelope") << QByteArray("<Envelope><Body><x/></Body></Envelope>");
        QTest::newRow("empty body") << envelopeFor("");
        QTest::newRow("foreign child") << envelopeFor("<getTradePoints><evil>1</evil></getTradePoints>");
        QTest::newRow("nested in0") << envelopeFor("<getTradePoints><in0><b>1</b></in0></getTradePoints>");
    }
    void readRequestRefusesBadInput()
    {
        QFETCH(QByteArray, body);
        const soap::RequestResult r = soap::readRequest(body);
        QCOMPARE(r.status, soap::Status::Bad);
        QVERIFY(!r.error.isEmpty());
    }

    void readResponseForms_data()
    {
        // Responses read as getTradePoints: the writer's own form, an unqualified out under other
        // prefixes, a fault, a reply for another operation, one without out, and an HTML error
        // page.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("our writer") << soap::writeResponse(u"getTradePoints"_s, u"[{\"a\":1}]"_s)
                                    << int(soap::ResponseResult::Value) << u"[{\"a\":1}]"_s;
        QTest::newRow("unqualified out, other prefix")
            << QByteArray(
                   "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                   "<n:getTradePointsResponse xmlns:n=\"urn:x\"><out>[]</out></n:getTradePointsResponse>"
                   "</s:Body></s:Envelope>")
            << int(soap::ResponseResult::Value) << u"[]"_s;
        QTest::newRow("fault") << soap::writeFault(u"SOAP-ENV:Server"_s, u"database down"_s)
                               << int(soap::ResponseResult::Fault) << u"database down"_s;
        QTest::newRow("other operation") << soap::writeResponse(u"getAnnouncement"_s, u"x"_s)
                                         << int(soap::ResponseResult::Bad) << QString();
        QTest::newRow("no out") << envelopeFor("<getTradePointsResponse/>") << int(soap::ResponseResult::Bad)
                                << QString();
        QTest::newRow("html") << QByteArray("<html><body>502</body></html>") << int(soap::ResponseResult::Bad)
                              << QString();
    }
    void readResponseForms()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const soap::ResponseResult r = soap::readResponse(body, u"getTradePoints"_s);
        QCOMPARE(int(r.kind), kind);
        // Only Value and Fault carry text to compare; Bad must still give an error text.
        if (kind == soap::ResponseResult::Value)
            QCOMPARE(r.value, text);
        else if (kind == soap::ResponseResult::Fault)
            QCOMPARE(r.error, text);
        else
            QVERIFY(!r.error.isEmpty());
    }

    // Every operation in kOperations must appear both as a WSDL operation and as its Response
    // schema element. findPortAddress must find the address only when both service and port names
    // match, and must fail on a document that is not a WSDL.
    void wsdlDescribesEveryOperation()
    {
        const QByteArray wsdl = soap::buildWsdl(u"http://h:1/Talvex/services/IServerBusiness"_s);
        for (const soap::Operation &op : soap::kOperations) {
            const QString name = QString::fromUtf16(op.name);
            QVERIFY(wsdl.contains("<wsdl:operation name=\"" + name.toLatin1() + "\">"));
            QVERIFY(wsdl.contains("<xsd:element name=\"" + name.toLatin1() + "Response\">"));
        }
        const soap::WsdlLookup found = soap::findPortAddress(wsdl, soap::kServiceName, soap::kPortName);
        QVERIFY(found.ok);
        QCOMPARE(found.address, u"http://h:1/Talvex/services/IServerBusiness"_s);
        QVERIFY(!soap::findPortAddress(wsdl, u"Other"_s, soap::kPortName).ok);
        QVERIFY(!soap::findPortAddress(wsdl, soap::kServiceName, u"OtherPort"_s).ok);
        QVERIFY(!soap::findPortAddress("<html/>", soap::kServiceName, soap::kPortName).ok);
    }

    // ---- client over HTTP ----
    void clientSendsExactRequests()
    {
        // The fake server names each response after the operation it parsed and answers 7 for
        // integer-result operations and text otherwise, so each return value shows the client
        // parsed the matching type.
        FakeHttpServer server([](const FakeHttpServer::Request &r) {
            const soap::RequestResult req = soap::readRequest(r.body);
            const soap::Operation *op = soap::findOperation(req.request.operation);
            return reply(
                soap::writeResponse(op ? QString::fromUtf16(op->name) : u"?"_s,
                                    op && op->result == soap::ResultType::Integer ? u"7"_s : u"text"_s));
        });
        // false binds straight to the service URL without fetching a description.
        const IServerBusinessRef svc = BindBusinessService(false, server.baseUrl() + soap::kServicePath);
        QCOMPARE(svc->logonAuthN(u"demo"_s, u"ABCD"_s, u"10.0.0.2"_s), u"text"_s);
        QCOMPARE(svc->getAnnouncement(u"A1"_s), u"text"_s);
        QCOMPARE(svc->registerUser(u"A2"_s), 7);
        QCOMPARE(svc->getTradePoints(u"A3"_s), u"text"_s);
        QCOMPARE(svc->alterUserNick(u"demo"_s, u"nick"_s), 7);
        QCOMPARE(svc->alterPwd(u"demo"_s, u"01"_s, u"02"_s), 7);
        const QList<FakeHttpServer::Request> reqs = server.requests();
        QCOMPARE(reqs.size(), 6);
        // Every request is a POST to the service path with an empty quoted SOAPAction and a UTF-8
        // XML content type; header names are looked up in lower case.
        for (const auto &r : reqs) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.target, QByteArray("/Talvex/services/IServerBusiness"));
            QCOMPARE(r.headers.value("soapaction"), QByteArray("\"\""));
            QCOMPARE(r.headers.value("content-type"), QByteArray("text/xml; charset=utf-8"));
        }
        // The first and last bodies must equal writeRequest output byte for byte.
        QCOMPARE(reqs[0].body, soap::writeRequest(u"logonAuthN"_s, {u"demo"_s, u"ABCD"_s, u"10.0.0.2"_s}));
        QCOMPARE(reqs[5].body, soap::writeRequest(u"alterPwd"_s, {u"demo"_s, u"01"_s, u"02"_s}));
    }

    void descriptionModeUsesTheDescribedAddress()
    {
        // The description sends requests to another path: the client must follow it, fetching it once.
        FakeHttpServer server([](const FakeHttpServer::Request &) { return reply({}); });
        const QString endpoint = server.baseUrl() + u"/elsewhere/Business"_s;
        server.setHandler([endpoint](const FakeHttpServer::Request &r) {
            if (r.method == "GET") return reply(soap::buildWsdl(endpoint));
            return reply(soap::writeResponse(u"getTradePoints"_s, u"[]"_s));
        });
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QDir().mkdir(u"conf"_s);
        QFile f(u"conf/server.ini"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[serv]\r\nsid=127.0.0.1\r\npt=" + QByteArray::number(server.port()) + "\r\n");
        f.close();
        const IServerBusinessRef svc = BindBusinessService();
        // The working directory is restored right after binding, and the calls below still succeed
        // without the file.
        QDir::setCurrent(old);
        QCOMPARE(svc->getTradePoints(u"x"_s), u"[]"_s);
        QCOMPARE(svc->getTradePoints(u"y"_s), u"[]"_s);
        const auto reqs = server.requests();
        // Three requests: one GET of the description at the default path, then both calls to the
        // described path, so the description is fetched only once.
        QCOMPARE(reqs.size(), 3);
        QCOMPARE(reqs[0].method, QByteArray("GET"));
        QCOMPARE(reqs[0].target, QByteArray("/Talvex/services/IServerBusiness?wsdl"));
        QCOMPARE(reqs[1].target, QByteArray("/elsewhere/Business"));
        QCOMPARE(reqs[2].target, QByteArray("/elsewhere/Business"));
    }

    void defaultAddress()
    {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const IServerBusinessRef svc = BindBusinessService();
        QDir::setCurrent(old);
        QCOMPARE(svc->rio().wsdlLocation, u"http://127.0.0.1:8080/Talvex/services/IServerBusiness?wsdl"_s);
    }

    void clientFailures_data()
    {
        // Each row sets the fake reply and the client mode, and names text the ServiceError
        // message must contain; status -1 makes the server drop the connection without answering.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("wsdlMode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fault") << 500 << soap::writeFault(u"SOAP-ENV:Server"_s, u"store unavailable"_s)
                               << false << u"store unavailable"_s;
        QTest::newRow("http status") << 404 << QByteArray("not here") << false << u"HTTP error 404"_s;
        QTest::newRow("unreadable") << 200 << QByteArray("<<<") << false << u"Unreadable reply"_s;
        // registerUser expects an integer, so a non-numeric out value raises an error instead of
        // reading as zero.
        QTest::newRow("integer result not integer")
            << 200 << soap::writeResponse(u"registerUser"_s, u"yes"_s) << false << u"not an integer"_s;
        QTest::newRow("description without service")
            << 200 << QByteArray("<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\"/>")
            << true << u"not found"_s;
        QTest::newRow("description unreachable") << -1 << QByteArray() << true << u"Cannot reach"_s;
        QTest::newRow("connection dropped") << -1 << QByteArray() << false << u"Cannot reach"_s;
    }
    void clientFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, wsdlMode);
        QFETCH(QString, expected);
        FakeHttpServer server([&](const FakeHttpServer::Request &) {
            FakeHttpServer::Response r = reply(body, status);
            r.dropConnection = status < 0;
            return r;
        });
        const QString base = server.baseUrl() + soap::kServicePath;
        // Description mode binds to the ?wsdl URL, so its rows fail while the description is being
        // fetched.
        const IServerBusinessRef svc = BindBusinessService(wsdlMode, wsdlMode ? base + u"?wsdl"_s : base);
        try {
            svc->registerUser(u"x"_s);
            QFAIL("no error raised");
        } catch (const ServiceError &e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
    }

    // The fake server is destroyed when the block ends, freeing its port; a call there throws
    // ServiceError, as does a call bound to a string that is not a URL.
    void unreachableServer()
    {
        quint16 port;
        {
            FakeHttpServer closed([](const FakeHttpServer::Request &) { return reply({}); });
            port = closed.port();
        }
        const IServerBusinessRef svc =
            BindBusinessService(false, u"http://127.0.0.1:%1/Talvex/services/IServerBusiness"_s.arg(port));
        QVERIFY_THROWS_EXCEPTION(ServiceError, svc->getTradePoints(u"x"_s));
        QVERIFY_THROWS_EXCEPTION(ServiceError,
                                 BindBusinessService(false, u"not a url"_s)->getTradePoints(u"x"_s));
    }
};

// Gives this test class its own main without a GUI application, apart from the shared server test
// main.
QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
