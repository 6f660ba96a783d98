/*
 * Loads and saves the three installation keys in the "keys" section of one profile file, using
 * ini::read and ini::write.
 */
#include "installKeys.h"

#include "errors.h"
#include "iniFile.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kSection = QStringLiteral("keys");
}

InstallKeys InstallKeys::load(const QString &path)
{
    QFile f(path);
    // Opening first gives its own message with the system's reason, because ini::read turns an
    // unreadable file into defaults that would be reported as a missing key.
    if (!f.open(QIODevice::ReadOnly))
        throw KeysFileError(QStringLiteral("The installation keys file %1 is missing or unreadable: %2")
                                .arg(QFileInfo(path).absoluteFilePath(), f.errorString()));
    f.close();
    InstallKeys k;
    const auto need = [&](const QString &name) {
        const QString v = ini::read(path, kSection, name, QString());
        // An empty value counts as missing. Keys are checked in the order storedvalue, fallback,
        // request, and the first absent one is named.
        if (v.isEmpty())
            throw KeysFileError(QStringLiteral("The installation keys file %1 has no value for \"%2\"")
                                    .arg(QFileInfo(path).absoluteFilePath(), name));
        return v;
    };
    k.storedValueKey = need(QStringLiteral("storedvalue"));
    k.fallbackKey = need(QStringLiteral("fallback"));
    k.requestKey = need(QStringLiteral("request"));
    return k;
}

void InstallKeys::save(const QString &path) const
{
    ini::write(path, kSection, QStringLiteral("storedvalue"), storedValueKey);
    ini::write(path, kSection, QStringLiteral("fallback"), fallbackKey);
    ini::write(path, kSection, QStringLiteral("request"), requestKey);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
