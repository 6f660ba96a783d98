#pragma once

#include <QString>

// The stored-value cipher for values that identify the vendor or the user on
// disk. It works on the GBK bytes of the text; the output is upper-case hex
// whose first byte is random, so the same text enciphers differently each time.
QString EncodeStoredValue(const QString &plain, const QString &key, const QString &fallbackKey);

// Inverse of EncodeStoredValue. Lower-case digits are accepted and a lone
// trailing digit is ignored. Throws ConvertError on a non-hexadecimal text.
QString DecodeStoredValue(const QString &cipherText, const QString &key, const QString &fallbackKey);

// Byte-level forms of the two operations; the key must not be empty.
QString encodeStoredBytes(const QByteArray &plain, const QByteArray &key);
QByteArray decodeStoredBytes(const QString &cipherText, const QByteArray &key);
