#include "gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace gbk {

QByteArray encode(const QString &text)
{
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder dec("GBK", QStringDecoder::Flag::Stateless);
    return dec.decode(bytes);
}

bool tryDecode(const QByteArray &bytes, QString *out)
{
    QStringDecoder dec("GBK", QStringDecoder::Flag::Stateless);
    QString s = dec.decode(bytes);
    // The decoder lets a dangling lead byte through without an error and maps
    // unassigned bytes (such as 0xFF) to private-use characters: neither is text.
    if (dec.hasError() || encode(s) != bytes) return false;
    for (QChar c : s)
        if (c.category() == QChar::Other_PrivateUse) return false;
    *out = s;
    return true;
}

qsizetype byteLength(const QString &text)
{
    return encode(text).size();
}

QByteArray cutBytes(const QByteArray &bytes, qsizetype maxBytes)
{
    if (bytes.size() <= maxBytes) return bytes;
    // Walk character by character: a lead byte >= 0x81 starts a two-byte character.
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype step = (static_cast<unsigned char>(bytes[i]) >= 0x81 && i + 1 < bytes.size()) ? 2 : 1;
        if (i + step > maxBytes) break;
        i += step;
    }
    return bytes.left(i);
}

QString leftBytes(const QString &text, qsizetype maxBytes)
{
    return decode(cutBytes(encode(text), maxBytes));
}

} // namespace gbk
