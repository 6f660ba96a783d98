/*
 * Implements the stored-value cipher as a chained byte transform: each cipher byte is (previous
 * cipher byte + plain byte) mod 255, XORed with the repeating key, with a random first byte
 * seeding the chain. The string forms convert through GBK and pick the key first.
 */
#include "Encrypt.h"

#include "errors.h"
#include "gbk.h"

#include <QRandomGenerator>

namespace {

QByteArray effectiveKey(const QString &key, const QString &fallbackKey)
{
    QByteArray k = gbk::encode(key.isEmpty() ? fallbackKey : key);
    // An empty key falls back to the other; if both give no bytes, a ConvertError is thrown.
    if (k.isEmpty()) throw ConvertError(QStringLiteral("The stored-value key is empty"));
    return k;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

int hexByte(const QString &text, qsizetype pos)
{
    const QString pair = text.mid(pos, 2);
    int value = 0;
    for (QChar c : pair) {
        const int d = hexDigit(c);
        if (d < 0) throw ConvertError(QStringLiteral("'%1' is not a valid hexadecimal value").arg(pair));
        value = value * 16 + d;
    }
    // A position past the end yields an empty pair, so an empty cipher text throws here.
    if (pair.isEmpty()) throw ConvertError(QStringLiteral("'' is not a valid hexadecimal value"));
    return value;
}

QString hex2(int v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString encodeStoredBytes(const QByteArray &p, const QByteArray &k)
{
    const int r = static_cast<int>(QRandomGenerator::global()->bounded(256));
    QString out = hex2(r);
    out.reserve(2 + 2 * p.size());
    int prev = r;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const int kb = static_cast<unsigned char>(k[i % k.size()]);
        // With prev 0x10, plain byte 0x41 and key byte 0x20: (16 + 65) % 255 = 81 = 0x51, XOR 0x20
        // gives 0x71, written "71".
        const int c = ((prev + static_cast<unsigned char>(p[i])) % 255) ^ kb;
        out += hex2(c);
        prev = c;
    }
    return out;
}

QByteArray decodeStoredBytes(const QString &cipherText, const QByteArray &k)
{
    int prev = hexByte(cipherText, 0);
    QByteArray plain;
    qsizetype keyPos = 0;
    // Pairs start at the third character; a single digit left at the end is ignored.
    for (qsizetype pos = 2; pos + 1 < cipherText.size(); pos += 2) {
        const int c = hexByte(cipherText, pos);
        const int t = c ^ static_cast<unsigned char>(k[keyPos++ % k.size()]);
        // Undoes the sum modulo 255: continuing the example, 0x71 XOR 0x20 = 81, which is greater
        // than 16, so the byte is 81 - 16 = 65.
        const int b = t > prev ? t - prev : t + 255 - prev;
        plain.append(static_cast<char>(b));
        prev = c;
    }
    return plain;
}

QString EncodeStoredValue(const QString &plain, const QString &key, const QString &fallbackKey)
{
    return encodeStoredBytes(gbk::encode(plain), effectiveKey(key, fallbackKey));
}

QString DecodeStoredValue(const QString &cipherText, const QString &key, const QString &fallbackKey)
{
    return gbk::decode(decodeStoredBytes(cipherText, effectiveKey(key, fallbackKey)));
}
