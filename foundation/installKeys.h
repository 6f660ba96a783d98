#pragma once

#include <QString>

// Secrets of an installation, kept in their own file under conf/ (mode 0600 on
// POSIX) rather than compiled into the programs or mixed with user settings.
class InstallKeys
{
public:
    QString storedValueKey; // enciphers vendor and user values on disk
    QString fallbackKey;    // replaces an empty stored-value key
    QString requestKey;     // DES key shared with the business server

    static inline const QString kDefaultPath = QStringLiteral("conf/keys.ini");

    // Throws KeysFileError naming the file when it is missing, unreadable or
    // lacks a key.
    static InstallKeys load(const QString &path = kDefaultPath);
    // Writes the file with owner-only permissions.
    void save(const QString &path = kDefaultPath) const;
};
