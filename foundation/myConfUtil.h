#pragma once

#include <QString>

// One reader (and for two files a writer) per settings file, one key per call.
// Paths are relative to the working folder, which is the installation folder.
namespace conf {
inline const QString kMyConf = QStringLiteral("conf/myconf.ini");
inline const QString kServer = QStringLiteral("conf/server.ini");
inline const QString kSaveData = QStringLiteral("conf/savedata.ini");
inline const QString kVersion = QStringLiteral("conf/version.ini");
inline const QString kNewVersion = QStringLiteral("./nversion.ini");
} // namespace conf

QString ReadMyConf(const QString &key, const QString &defaultValue);
QString ReadServ(const QString &key, const QString &defaultValue);
void WriteServ(const QString &key, const QString &value);
QString ReadLogon(const QString &key, const QString &defaultValue);
void WriteLogon(const QString &key, const QString &value);
QString ReadVersion(const QString &key, const QString &defaultValue);
QString ReadNewVersion(const QString &key, const QString &defaultValue);

class InstallKeys;

// The reading rule for enciphered keys: an empty raw value is the reader's
// default as it stands; anything else is deciphered with the stored-value key.
// Throws ConvertError when the stored text is not hexadecimal.
using ConfReader = QString (*)(const QString &key, const QString &defaultValue);
QString readEnciphered(ConfReader reader, const QString &key, const QString &defaultValue,
                       const InstallKeys &keys);

// Enciphers the value with the stored-value key and writes it.
using ConfWriter = void (*)(const QString &key, const QString &value);
void writeEnciphered(ConfWriter writer, const QString &key, const QString &value, const InstallKeys &keys);
