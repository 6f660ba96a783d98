// Settings files, the stored-value cipher, GBK helpers and the installation keys.
#include "Encrypt.h"
#include "errors.h"
#include "gbk.h"
#include "iniFile.h"
#include "installKeys.h"
#include "myConfUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// On a failed open, QVERIFY returns only from this helper. The calling test goes on and fails at
// its later checks.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

class TestFoundation : public QObject
{
    Q_OBJECT

private:
    // Every test runs with this temporary directory as the current directory, so the relative conf
    // paths used by the settings functions land inside it.
    QTemporaryDir m_dir;
    QString m_oldCwd;
    // installKeysFile later checks these three strings back as storedValueKey, fallbackKey and
    // requestKey.
    InstallKeys m_keys{u"Kyvarn482"_s, u"brisol"_s, u"h_Tupqe_"_s};

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void init()
    {
        // Each test starts with an empty conf directory and no nversion.ini, so files written by
        // one test never reach the next.
        QDir(u"conf"_s).removeRecursively();
        QVERIFY(QDir().mkdir(u"conf"_s));
        QFile::remove(u"nversion.ini"_s);
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }

    // ---- stored-value cipher ----
    void storedValueRoundTripsEveryByte_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("installation key") << u"Kyvarn482"_s;
        QTest::newRow("one character") << u"Z"_s;
        // An empty key is replaced by m_keys.fallbackKey, and the byte-level check below does the
        // same.
        QTest::newRow("empty key uses fallback") << QString();
        QTest::newRow("chinese key") << u"密钥"_s;
    }
    void storedValueRoundTripsEveryByte()
    {
        QFETCH(QString, key);
        // The text mixes ASCII, two-byte GBK characters and whatever gbk::decode makes of control
        // and high bytes. This checks the round trip beyond plain text.
        const QString text = u"abc 银价 ~|@[ 0123"_s + gbk::decode(QByteArray("\x01\x7f\x80\xff"));
        for (const QString &plain : {text, u"x"_s, QString()}) {
            const QString enc = EncodeStoredValue(plain, key, m_keys.fallbackKey);
            // The output has two hex digits for the leading random byte plus two per GBK byte. "x"
            // gives 4 characters and the empty text gives 2.
            QCOMPARE(enc.size(), 2 + 2 * gbk::byteLength(plain));
            QVERIFY(QRegularExpression(u"^[0-9A-F]*$"_s).match(enc).hasMatch());
            QCOMPARE(DecodeStoredValue(enc, key, m_keys.fallbackKey), plain);
            // Decoding accepts lower-case hex as well.
            QCOMPARE(DecodeStoredValue(enc.toLower(), key, m_keys.fallbackKey), plain);
        }
        // Every byte value 1..255, alone and all together, survives on the byte level.
        const QByteArray k = gbk::encode(key.isEmpty() ? m_keys.fallbackKey : key);
        QByteArray all;
        // Byte 0 is left out; only the values 1 to 255 are checked.
        for (int b = 1; b <= 255; ++b) {
            const QByteArray one(1, static_cast<char>(b));
            QCOMPARE(decodeStoredBytes(encodeStoredBytes(one, k), k), one);
            all.append(one);
        }
        QCOMPARE(decodeStoredBytes(encodeStoredBytes(all, k), k), all);
    }

    void storedValueKnownForm()
    {
        // First byte r, then c = ((prev + p) mod 255) xor k, chained: decode a hand-made text.
        // r = 0xFE; 'A' (0x41) with key 'K' (0x4B): (0xFE+0x41)%255 = 0x40 -> 0x40^0x4B = 0x0B.
        // 'B' (0x42) with key 'y' (0x79): (0x0B+0x42)%255 = 0x4D -> 0x4D^0x79 = 0x34.
        QCOMPARE(DecodeStoredValue(u"FE0B34"_s, u"Kyvarn482"_s, u"brisol"_s), u"AB"_s);
        QCOMPARE(DecodeStoredValue(u"fe0b34"_s, u"Kyvarn482"_s, u"brisol"_s), u"AB"_s);
        // An odd trailing digit is dropped instead of failing the decode.
        QCOMPARE(DecodeStoredValue(u"FE0B347"_s, u"Kyvarn482"_s, u"brisol"_s), u"AB"_s); // lone digit ignored
        // A text holding only the leading byte decodes to an empty string. An empty text, by
        // contrast, throws in storedValueRejectsNonHex.
        QCOMPARE(DecodeStoredValue(u"7F"_s, u"Kyvarn482"_s, u"brisol"_s), QString());
        // An empty key and the fallback key give the same text.
        const QString enc = EncodeStoredValue(u"13800000000"_s, QString(), u"brisol"_s);
        // Encoding with an empty key and decoding with the fallback as the main key gives the same
        // text. The second fallback is then never used.
        QCOMPARE(DecodeStoredValue(enc, u"brisol"_s, u"other"_s), u"13800000000"_s);
    }

    void storedValueKeyCycles()
    {
        // With a one-character key every byte uses it; with n characters the key repeats every n bytes.
        const QString enc = EncodeStoredValue(u"aaaaaa"_s, u"ab"_s, u"brisol"_s);
        // "abab" repeats "ab", so it deciphers the same way as "ab". The swapped key "ba" does
        // not.
        QCOMPARE(DecodeStoredValue(enc, u"abab"_s, u"brisol"_s), u"aaaaaa"_s);
        QVERIFY(DecodeStoredValue(enc, u"ba"_s, u"brisol"_s) != u"aaaaaa"_s);
    }

    void storedValueIsRandomised()
    {
        // The random first byte changes the whole output. Over twenty tries, identical results
        // every time would mean there is no randomness.
        QSet<QString> seen;
        for (int i = 0; i < 20; ++i)
            seen.insert(EncodeStoredValue(u"demo"_s, u"Kyvarn482"_s, u"brisol"_s));
        QVERIFY(seen.size() > 1);
    }

    void storedValueRejectsNonHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("first byte") << u"ZZ0B"_s;
        QTest::newRow("cipher pair") << u"FE0G"_s;
        QTest::newRow("chinese") << u"FE银行"_s;
        // Unlike "7F", an empty text has no leading byte, so it is rejected.
        QTest::newRow("empty") << QString();
    }
    void storedValueRejectsNonHex()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(ConvertError, DecodeStoredValue(text, u"Kyvarn482"_s, u"brisol"_s));
    }

    // ---- profile files ----
    void readerBehaviour_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QByteArray f =
            "[Serv]\r\nSID = 10.0.0.5 \r\npt=\r\n;pt2=9\r\nq=\"quoted\"\r\n[other]\r\nsid=nope\r\n";
        QTest::newRow("case-insensitive names, trimmed value") << f << u"serv"_s << u"sid"_s << u"10.0.0.5"_s;
        // A key present with an empty value reads as empty, not as the default.
        QTest::newRow("empty value reads empty") << f << u"serv"_s << u"pt"_s << QString();
        // A line starting with ';' is skipped, so pt2 is missing and the default DEF comes back.
        QTest::newRow("comment is not a key") << f << u"serv"_s << u"pt2"_s << u"DEF"_s;
        QTest::newRow("quotes removed") << f << u"serv"_s << u"q"_s << u"quoted"_s;
        QTest::newRow("missing section") << f << u"nosuch"_s << u"sid"_s << u"DEF"_s;
        QTest::newRow("missing key") << f << u"serv"_s << u"pt3"_s << u"DEF"_s;
        // The file bytes are GBK, and the reader decodes them back to the same characters.
        QTest::newRow("GBK value") << gbk::encode(u"[myconf]\npname=白银喊单\n"_s) << u"myconf"_s
                                   << u"pname"_s << u"白银喊单"_s;
        QTest::newRow("LF endings") << QByteArray("[a]\nk=v\n") << u"A"_s << u"K"_s << u"v"_s;
        QTest::newRow("no final newline") << QByteArray("[a]\r\nk=v") << u"a"_s << u"k"_s << u"v"_s;
    }
    void readerBehaviour()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeAll(u"conf/t.ini"_s, file);
        QCOMPARE(ini::read(u"conf/t.ini"_s, section, key, u"DEF"_s), expected);
    }

    void readerCutsLongValues()
    {
        // The exact line is 2047 single bytes and reads whole. The long line has 3000 bytes and is
        // cut to 2047. The wide line holds 1500 two-byte characters, 3000 bytes.
        writeAll(u"conf/t.ini"_s, "[s]\nexact=" + QByteArray(2047, 'a') + "\nlong=" + QByteArray(3000, 'b') +
                                      "\nwide=" + gbk::encode(QString(1500, QChar(0x94F6))) + "\n");
        QCOMPARE(ini::read(u"conf/t.ini"_s, u"s"_s, u"exact"_s, {}).size(), 2047);
        QCOMPARE(ini::read(u"conf/t.ini"_s, u"s"_s, u"long"_s, {}), QString(2047, u'b'));
        // A double-byte character is never split by the cut.
        QCOMPARE(ini::read(u"conf/t.ini"_s, u"s"_s, u"wide"_s, {}), QString(1023, QChar(0x94F6)));
    }

    void missingFileGivesDefaults()
    {
        // init has emptied conf, so every reader returns its given default.
        QCOMPARE(ReadServ(u"sid"_s, u"127.0.0.1"_s), u"127.0.0.1"_s);
        QCOMPARE(ReadServ(u"pt"_s, u"8080"_s), u"8080"_s);
        QCOMPARE(ReadNewVersion(u"major"_s, u"1"_s), u"1"_s);
        QCOMPARE(ReadVersion(u"prod"_s, QString()), QString());
    }

    void writerKeepsOtherLines()
    {
        // The comment line, the upper-case section name, the spaces around pt's '=' and the blank
        // line before [extra] must all survive the rewrite.
        const QByteArray before = "; installed\r\n[SERV]\r\nSid=old\r\npt = 9090\r\n\r\n[extra]\r\nx=1\r\n";
        writeAll(u"conf/server.ini"_s, before);
        WriteServ(u"sid"_s, u"192.168.1.9"_s);
        WriteServ(u"pt2"_s, u"2000"_s);
        // The rewritten key takes the name as passed (sid), with no spaces. The new key pt2 goes
        // at the end of its section, before the blank line, and untouched lines stay byte for
        // byte.
        QCOMPARE(readAll(u"conf/server.ini"_s), QByteArray("; installed\r\n[SERV]\r\nsid=192.168.1.9\r\npt = "
                                                           "9090\r\npt2=2000\r\n\r\n[extra]\r\nx=1\r\n"));
        QCOMPARE(ReadServ(u"SID"_s, {}), u"192.168.1.9"_s);
        QCOMPARE(ReadServ(u"pt"_s, {}), u"9090"_s);
    }

    void writerCreatesFileAndSection()
    {
        // With no file, the section header and the keys are created with CRLF endings and GBK
        // bytes.
        WriteLogon(u"name"_s, u"张三"_s);
        WriteLogon(u"chk1"_s, u"1"_s);
        QCOMPARE(readAll(u"conf/savedata.ini"_s), gbk::encode(u"[logon]\r\nname=张三\r\nchk1=1\r\n"_s));
        // Writing an empty value keeps the key with nothing after '='. Reading it then gives
        // empty, not the default.
        WriteLogon(u"name"_s, QString());
        QCOMPARE(readAll(u"conf/savedata.ini"_s), QByteArray("[logon]\r\nname=\r\nchk1=1\r\n"));
        QCOMPARE(ReadLogon(u"name"_s, u"DEF"_s), QString());
    }

    void writerFailureMessage()
    {
        // Removing conf makes the write fail. The error names the relative path, and no file is
        // left behind.
        QVERIFY(QDir(u"conf"_s).removeRecursively());
        try {
            WriteServ(u"sid"_s, u"x"_s);
            QFAIL("no error raised");
        } catch (const SettingsWriteError &e) {
            QCOMPARE(e.message(), u"Unable to write to conf/server.ini"_s);
        }
        QVERIFY(!QFile::exists(u"conf/server.ini"_s));
    }

    // ---- reading rule for enciphered keys ----
    void encipheredReadingRule()
    {
        // Absent and empty keys give the reader's default unchanged, never deciphered.
        QCOMPARE(readEnciphered(&ReadMyConf, u"home"_s, u"http://vendor.example/"_s, m_keys),
                 u"http://vendor.example/"_s);
        // An empty stored value counts as absent, and a missing key such as salecode returns its
        // default. Neither is deciphered.
        writeAll(u"conf/myconf.ini"_s, "[myconf]\r\ntel=\r\n");
        QCOMPARE(readEnciphered(&ReadMyConf, u"tel"_s, QString(), m_keys), QString());
        QCOMPARE(readEnciphered(&ReadMyConf, u"salecode"_s, u"1111"_s, m_keys), u"1111"_s);
        // A stored value round-trips through the file.
        writeEnciphered(&WriteLogon, u"pwd"_s, u"s3cret密码"_s, m_keys);
        // The plain password must not appear in the file; only its enciphered hex does.
        QVERIFY(!readAll(u"conf/savedata.ini"_s).contains("s3cret"));
        QCOMPARE(readEnciphered(&ReadLogon, u"pwd"_s, QString(), m_keys), u"s3cret密码"_s);
        // A damaged value is an error the caller can report.
        WriteLogon(u"name"_s, u"not hex"_s);
        // A plain, non-hex value under the key makes readEnciphered throw ConvertError.
        QVERIFY_THROWS_EXCEPTION(ConvertError, readEnciphered(&ReadLogon, u"name"_s, QString(), m_keys));
    }

    // ---- installation keys ----
    void installKeysFile()
    {
        // init removed conf, so there is no keys file, and the error message must name
        // conf/keys.ini.
        QVERIFY_THROWS_EXCEPTION(KeysFileError, InstallKeys::load());
        try {
            InstallKeys::load();
        } catch (const KeysFileError &e) {
            QVERIFY2(e.message().contains(u"conf/keys.ini"_s), qPrintable(e.message()));
        }
        // save must write the file readable by its owner, with no group or other permissions at
        // all.
        m_keys.save();
        const auto perms = QFile::permissions(InstallKeys::kDefaultPath);
        QVERIFY(perms.testFlag(QFileDevice::ReadOwner));
        QCOMPARE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        const InstallKeys loaded = InstallKeys::load();
        QCOMPARE(loaded.storedValueKey, u"Kyvarn482"_s);
        QCOMPARE(loaded.fallbackKey, u"brisol"_s);
        QCOMPARE(loaded.requestKey, u"h_Tupqe_"_s);
        // A file lacking one of the three keys, here the request key, fails to load.
        writeAll(InstallKeys::kDefaultPath, "[keys]\nstoredvalue=a\nfallback=b\n");
        QVERIFY_THROWS_EXCEPTION(KeysFileError, InstallKeys::load());
    }

    // ---- GBK byte measures ----
    void gbkMeasures()
    {
        // Each ASCII character counts as one byte and each Chinese character as two, so "ab银价" is
        // 6 bytes.
        QCOMPARE(gbk::byteLength(u"ab银价"_s), 6);
        // leftBytes never splits a character. A limit of 3 stops after "ab" because 银 would need
        // bytes 3 and 4; a limit of 4 includes it.
        QCOMPARE(gbk::leftBytes(u"ab银价"_s, 3), u"ab"_s);
        QCOMPARE(gbk::leftBytes(u"ab银价"_s, 4), u"ab银"_s);
        QCOMPARE(gbk::leftBytes(u"ab银价"_s, 99), u"ab银价"_s);
        QString out;
        // tryDecode reports failure for a lone lead byte and for 0xFF after ASCII, and succeeds
        // for text made by gbk::encode.
        QVERIFY(!gbk::tryDecode(QByteArray("\x81"), &out));
        QVERIFY(!gbk::tryDecode(QByteArray("ab\xff"), &out));
        QVERIFY(gbk::tryDecode(gbk::encode(u"银价 ok"_s), &out));
        QCOMPARE(out, u"银价 ok"_s);
    }
};

QTEST_GUILESS_MAIN(TestFoundation)
#include "tst_foundation.moc"
