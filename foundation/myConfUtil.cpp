/*
 * Binds each settings file to its one fixed section, so callers pass only a key. readEnciphered
 * and writeEnciphered work with any of these functions, since each matches the ConfReader or
 * ConfWriter signature.
 */
#include "myConfUtil.h"

#include "Encrypt.h"
#include "iniFile.h"
#include "installKeys.h"

QString ReadMyConf(const QString &key, const QString &defaultValue)
{
    // Only server.ini and savedata.ini have writers; myconf.ini and both version files are
    // read-only here.
    return ini::read(conf::kMyConf, QStringLiteral("myconf"), key, defaultValue);
}

QString ReadServ(const QString &key, const QString &defaultValue)
{
    return ini::read(conf::kServer, QStringLiteral("serv"), key, defaultValue);
}

void WriteServ(const QString &key, const QString &value)
{
    ini::write(conf::kServer, QStringLiteral("serv"), key, value);
}

QString ReadLogon(const QString &key, const QString &defaultValue)
{
    return ini::read(conf::kSaveData, QStringLiteral("logon"), key, defaultValue);
}

void WriteLogon(const QString &key, const QString &value)
{
    ini::write(conf::kSaveData, QStringLiteral("logon"), key, value);
}

QString ReadVersion(const QString &key, const QString &defaultValue)
{
    return ini::read(conf::kVersion, QStringLiteral("version"), key, defaultValue);
}

QString ReadNewVersion(const QString &key, const QString &defaultValue)
{
    // The newer-version file sits in the working folder itself rather than in conf/, and it uses
    // the same "version" section as version.ini.
    return ini::read(conf::kNewVersion, QStringLiteral("version"), key, defaultValue);
}

QString readEnciphered(ConfReader reader, const QString &key, const QString &defaultValue,
                       const InstallKeys &keys)
{
    // Read with an empty default so that only a value that came from the file is
    // deciphered: an absent or empty key gives the reader's plain default.
    const QString raw = reader(key, QString());
    if (raw.isEmpty()) return defaultValue;
    return DecodeStoredValue(raw, keys.storedValueKey, keys.fallbackKey);
}

void writeEnciphered(ConfWriter writer, const QString &key, const QString &value, const InstallKeys &keys)
{
    writer(key, EncodeStoredValue(value, keys.storedValueKey, keys.fallbackKey));
}
