#pragma once

#include "errors.h"

#include <QByteArray>
#include <QString>

// The request cipher shared with the business server: DES (FIPS 46-3) in ECB
// mode with PKCS#5 padding always added, over the GBK bytes of the text. The
// key is zero-extended or cut to 8 bytes. Reentrant: round keys live per call.
class DesError : public AppError
{
public:
    using AppError::AppError;
};

QByteArray DesEncryptText(const QString &plain, const QString &key);
QString DesEncryptHex(const QString &plain, const QString &key);

// Byte-level forms, for tests and for callers that already hold bytes.
QByteArray desEncryptBytes(const QByteArray &plain, const QByteArray &key);
QByteArray desDecryptBytes(const QByteArray &cipher, const QByteArray &key);

// Inverse of DesEncryptHex, used by the server. Throws DesError on a text that
// is not hexadecimal, a wrong length, bad padding or bytes that are not GBK.
QString DesDecryptHex(const QString &hex, const QString &key);

// One raw DES block, for known-answer tests.
quint64 desBlock(quint64 block, quint64 key, bool decrypt);
