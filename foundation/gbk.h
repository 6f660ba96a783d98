#pragma once

#include <QByteArray>
#include <QString>

// Text crosses into bytes in the GBK code page (936) wherever bytes are the
// contract: settings files, the robot link, cipher inputs and byte measures.
namespace gbk {

QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);
// Strict decode: false when the bytes are not valid GBK.
bool tryDecode(const QByteArray &bytes, QString *out);

// Number of GBK bytes the text takes.
qsizetype byteLength(const QString &text);

// The longest prefix of the text whose GBK form has at most maxBytes bytes,
// never splitting a double-byte character.
QString leftBytes(const QString &text, qsizetype maxBytes);

// Cut GBK bytes to at most maxBytes without splitting a double-byte character.
QByteArray cutBytes(const QByteArray &bytes, qsizetype maxBytes);

} // namespace gbk
