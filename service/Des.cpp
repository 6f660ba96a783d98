/*
 * Implements DES on 64-bit integers and the byte, text and hex forms built on it. Bytes are loaded
 * big-endian into blocks, and the key is cut or zero-extended to 8 bytes. roundKeys expands the
 * key once per call into 16 subkeys, and cryptBlock runs the 16 Feistel rounds on each block on
 * its own (ECB). desEncryptBytes adds PKCS#5 padding and desDecryptBytes checks and strips it.
 * DesEncryptHex and DesDecryptHex convert through GBK and upper-case hex around those byte
 * functions.
 */
#include "Des.h"

#include "gbk.h"

#include <array>
#include <cctype>

namespace {

// Tables from FIPS 46-3; entries are 1-based bit numbers, bit 1 the most significant.
constexpr std::array<quint8, 64> IP = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                       62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                       57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                       61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr std::array<quint8, 64> FP = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                       38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                       36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                       34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr std::array<quint8, 48> E = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                      12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                      22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr std::array<quint8, 32> P = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                      2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr std::array<quint8, 56> PC1 = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                        10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                        63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                        14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr std::array<quint8, 48> PC2 = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                        26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                        51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr std::array<quint8, 16> SHIFTS = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// clang-format off
// The eight S-boxes, one row of sixteen per line.
constexpr quint8 S[8][64] = {
    {14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7,
      0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8,
      4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0,
     15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13},
    {15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10,
      3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5,
      0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15,
     13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9},
    {10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8,
     13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1,
     13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7,
      1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12},
    { 7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15,
     13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9,
     10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4,
      3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14},
    { 2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9,
     14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6,
      4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14,
     11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3},
    {12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11,
     10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8,
      9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6,
      4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13},
    { 4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1,
     13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6,
      1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2,
      6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12},
    {13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7,
      1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2,
      7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8,
      2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11},
};
// clang-format on

// Picks bits of `in` (inWidth bits wide) in table order into a value of table.size() bits.
template <std::size_t N> quint64 permute(quint64 in, int inWidth, const std::array<quint8, N> &table)
{
    // Position pos selects bit inWidth - pos counting from 0 at the bottom, so pos 1 with inWidth
    // 64 shifts by 63 and takes the top bit. The output is built from the top, so table[0] fills
    // the output's most significant bit.
    quint64 out = 0;
    for (quint8 pos : table)
        out = (out << 1) | ((in >> (inWidth - pos)) & 1u);
    return out;
}

using RoundKeys = std::array<quint64, 16>;

RoundKeys roundKeys(quint64 key)
{
    // PC1 picks 56 of the 64 key bits. C is the upper 28 of those and D the lower 28.
    const quint64 cd = permute(key, 64, PC1);
    quint32 c = static_cast<quint32>(cd >> 28) & 0x0FFFFFFF;
    quint32 d = static_cast<quint32>(cd) & 0x0FFFFFFF;
    RoundKeys keys{};
    for (int i = 0; i < 16; ++i) {
        const int s = SHIFTS[i];
        // The rotation is cumulative across rounds and masked to 28 bits; with s = 1, bit 27 wraps
        // round to bit 0.
        c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
        d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
        // Each subkey is PC2's 48-bit pick from the rotated C and D joined as 56 bits.
        keys[i] = permute((quint64(c) << 28) | d, 56, PC2);
    }
    return keys;
}

quint32 feistel(quint32 r, quint64 k)
{
    // E widens the 32-bit half to 48 bits so it can be XORed with the 48-bit subkey.
    const quint64 x = permute(r, 32, E) ^ k;
    quint32 out = 0;
    for (int i = 0; i < 8; ++i) {
        // Six-bit groups are taken from the top: i = 0 reads bits 47 to 42, and i = 7 reads bits 5
        // to 0.
        const unsigned six = (x >> (42 - 6 * i)) & 0x3F;
        // The outer two bits choose the row and the middle four the column. For example, six = 37
        // (100101) gives row 3 and column 2, so S[i][50] is used.
        const unsigned row = ((six & 0x20) >> 4) | (six & 1);
        const unsigned col = (six >> 1) & 0xF;
        out = (out << 4) | S[i][row * 16 + col];
    }
    return static_cast<quint32>(permute(out, 32, P));
}

quint64 cryptBlock(quint64 block, const RoundKeys &keys, bool decrypt)
{
    // Decryption is the same round loop with the subkeys taken in reverse order.
    const quint64 ip = permute(block, 64, IP);
    quint32 l = static_cast<quint32>(ip >> 32);
    quint32 r = static_cast<quint32>(ip);
    for (int i = 0; i < 16; ++i) {
        const quint32 next = l ^ feistel(r, keys[decrypt ? 15 - i : i]);
        l = r;
        r = next;
    }
    // The halves go out as r then l, undoing the last round's swap; without this the same routine
    // would not invert itself.
    return permute((quint64(r) << 32) | l, 64, FP);
}

quint64 loadBlock(const char *p)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

void storeBlock(quint64 v, char *p)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
}

quint64 keyValue(const QByteArray &key)
{
    // Only the first 8 key bytes count. A 5-byte key gets 3 zero bytes appended on the right
    // before loading.
    QByteArray k = key.left(8);
    k.append(QByteArray(8 - k.size(), '\0'));
    return loadBlock(k.constData());
}

} // namespace

quint64 desBlock(quint64 block, quint64 key, bool decrypt)
{
    return cryptBlock(block, roundKeys(key), decrypt);
}

QByteArray desEncryptBytes(const QByteArray &plain, const QByteArray &key)
{
    // A plain text whose last byte is 0 is refused with DesError.
    if (!plain.isEmpty() && plain.back() == '\0')
        throw DesError(QStringLiteral("Error: the last char is NULL char."));
    const RoundKeys keys = roundKeys(keyValue(key));
    QByteArray data = plain;
    // Padding is always 1 to 8 bytes, each equal to the count. For example, 13 bytes get 3 bytes
    // of 3 to make 16, and 16 bytes get a full block of 8s to make 24.
    const int pad = 8 - static_cast<int>(plain.size() % 8);
    data.append(QByteArray(pad, static_cast<char>(pad)));
    for (qsizetype i = 0; i < data.size(); i += 8)
        storeBlock(cryptBlock(loadBlock(data.constData() + i), keys, false), data.data() + i);
    return data;
}

QByteArray desDecryptBytes(const QByteArray &cipher, const QByteArray &key)
{
    // Only whole, non-empty sets of 8-byte blocks are accepted.
    if (cipher.isEmpty() || cipher.size() % 8 != 0)
        throw DesError(QStringLiteral("Cipher text of %1 bytes is not a whole number of 8-byte blocks")
                           .arg(cipher.size()));
    const RoundKeys keys = roundKeys(keyValue(key));
    QByteArray data = cipher;
    for (qsizetype i = 0; i < data.size(); i += 8)
        storeBlock(cryptBlock(loadBlock(data.constData() + i), keys, true), data.data() + i);
    // The last byte gives the pad length. It must be 1 to 8, and that many trailing bytes must all
    // equal it; a wrong key usually breaks this and throws.
    const int pad = static_cast<unsigned char>(data.back());
    bool ok = pad >= 1 && pad <= 8;
    for (int i = 1; ok && i <= pad; ++i)
        ok = static_cast<unsigned char>(data[data.size() - i]) == pad;
    if (!ok) throw DesError(QStringLiteral("Bad padding: wrong key or damaged cipher text"));
    data.chop(pad);
    return data;
}

QByteArray DesEncryptText(const QString &plain, const QString &key)
{
    // Both the text and the key are turned into GBK bytes, so a non-ASCII key counts by its GBK
    // bytes toward the 8-byte limit.
    return desEncryptBytes(gbk::encode(plain), gbk::encode(key));
}

QString DesEncryptHex(const QString &plain, const QString &key)
{
    // Two upper-case hex digits per cipher byte, so the result's length is always a multiple of
    // 16.
    return QString::fromLatin1(DesEncryptText(plain, key).toHex().toUpper());
}

QString DesDecryptHex(const QString &hex, const QString &key)
{
    const QByteArray ascii = hex.toLatin1();
    // Every character must be a hex digit and the count must be even before any decryption is
    // tried; after decryption, the bytes must decode as GBK.
    for (char c : ascii)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw DesError(QStringLiteral("Cipher text is not hexadecimal"));
    if (ascii.size() % 2 != 0 || hex.size() != ascii.size())
        throw DesError(QStringLiteral("Cipher text is not hexadecimal"));
    QString out;
    if (!gbk::tryDecode(desDecryptBytes(QByteArray::fromHex(ascii), gbk::encode(key)), &out))
        throw DesError(QStringLiteral("Deciphered text is not GBK text"));
    return out;
}
