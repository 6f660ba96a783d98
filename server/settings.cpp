/*
 * Parses and checks the server settings. Every INI key and every flag goes through set, which
 * converts and range-checks the value before storing it in the matching field, so a rejected value
 * leaves the earlier one in place. loadFile feeds the [talvex] section of an INI file to set, and
 * applyFlags does the same for command-line flags; the caller runs them in that order so flags
 * win, then calls validate for the rules that span fields. readAdminToken and ensureAdminToken
 * read or create the operator token file.
 */
#include "settings.h"

#include "passwords.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace {

bool parseInt(const QString &value, qint64 min, qint64 max, qint64 *out)
{
    bool ok = false;
    // Surrounding spaces are dropped first: " 8080 " gives 8080, while "70000" for a port or "80x"
    // fails and leaves *out untouched.
    const qint64 v = value.trimmed().toLongLong(&ok);
    if (!ok || v < min || v > max) return false;
    *out = v;
    return true;
}

bool parseBool(const QString &value, bool *out)
{
    // Case is ignored after trimming: "Yes" gives true, "OFF" gives false, and anything else such
    // as "maybe" fails with *out untouched.
    const QString v = value.trimmed().toLower();
    if (v == u"true" || v == u"yes" || v == u"1" || v == u"on")
        *out = true;
    else if (v == u"false" || v == u"no" || v == u"0" || v == u"off")
        *out = false;
    else
        return false;
    return true;
}

} // namespace

QStringList ServerSettings::keys()
{
    // The single list of setting names. set must accept each of them, and help describes them.
    return {u"listen"_s,
            u"http-port"_s,
            u"robot-port"_s,
            u"store"_s,
            u"publish"_s,
            u"request-key"_s,
            u"admin-token-file"_s,
            u"max-body-bytes"_s,
            u"idle-timeout-ms"_s,
            u"new-accounts-enabled"_s,
            u"new-account-scope"_s,
            u"new-account-rights"_s,
            u"pwhash-limits"_s};
}

QString ServerSettings::help()
{
    // The defaults printed here repeat the initialisers in settings.h and must be changed together
    // with them.
    return u"  --config FILE             INI file with a [talvex] section holding the keys below\n"
           "  --listen ADDRESS          address to listen on (127.0.0.1)\n"
           "  --http-port N             business service, update folder, notices, operator API (8080)\n"
           "  --robot-port N            robot link (1235)\n"
           "  --store FILE              SQLite store (./talvex.db)\n"
           "  --publish DIR             folder served under /Talvex/update/ (./publish)\n"
           "  --request-key KEY         request cipher key shared with the clients (h_Tupqe_)\n"
           "  --admin-token-file FILE   operator token, created 0600 when missing (./admin.token)\n"
           "  --max-body-bytes N        largest request body accepted (1048576)\n"
           "  --idle-timeout-ms N       idle HTTP connections are closed after this (30000)\n"
           "  --new-accounts-enabled B  whether registered accounts may sign in at once (true)\n"
           "  --new-account-scope S     scope code of registered accounts (main)\n"
           "  --new-account-rights D    permission digits of registered accounts (1256)\n"
           "  --pwhash-limits L         interactive, moderate, sensitive or min (interactive)\n"_s;
}

bool ServerSettings::set(const QString &key, const QString &value, QString *error)
{
    qint64 n = 0;
    const auto badValue = [&] {
        *error = QStringLiteral("bad value \"%1\" for %2").arg(value, key);
        return false;
    };
    if (key == u"listen") {
        // Only a literal IPv4 or IPv6 address passes; a host name gives a null QHostAddress and is
        // refused.
        if (QHostAddress(value).isNull()) return badValue();
        listen = value;
    } else if (key == u"http-port" || key == u"robot-port") {
        // Port 0 is accepted as well.
        if (!parseInt(value, 0, 65535, &n)) return badValue();
        (key == u"http-port" ? httpPort : robotPort) = int(n);
    } else if (key == u"store") {
        storePath = value;
    } else if (key == u"publish") {
        publishFolder = value;
    } else if (key == u"request-key") {
        requestKey = value;
    } else if (key == u"admin-token-file") {
        adminTokenFile = value;
    } else if (key == u"max-body-bytes") {
        // Accepts 1 KiB up to 64 MiB, e.g. 1048576 passes and 512 fails.
        if (!parseInt(value, 1024, qint64(64) * 1024 * 1024, &n)) return badValue();
        maxBodyBytes = n;
    } else if (key == u"idle-timeout-ms") {
        // Accepts 10 ms up to one hour (3600000 ms).
        if (!parseInt(value, 10, 3600 * 1000, &n)) return badValue();
        idleTimeoutMs = int(n);
    } else if (key == u"new-accounts-enabled") {
        if (!parseBool(value, &newAccountsEnabled)) return badValue();
    } else if (key == u"new-account-scope") {
        newAccountScope = value;
    } else if (key == u"new-account-rights") {
        newAccountRights = value;
    } else if (key == u"pwhash-limits") {
        // Only a name that passwords::limitsByName recognises is stored; the name itself is kept,
        // not the limits.
        if (!passwords::limitsByName(value)) return badValue();
        pwhashLimits = value;
    } else {
        *error = QStringLiteral("unknown setting \"%1\"").arg(key);
        return false;
    }
    return true;
}

bool ServerSettings::loadFile(const QString &file, QString *error)
{
    // Checked up front so that a missing or unreadable file is reported as an error instead of
    // yielding no keys.
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable()) {
        *error = QStringLiteral("cannot read the settings file %1").arg(file);
        return false;
    }
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("the settings file %1 is not a valid INI file").arg(file);
        return false;
    }
    // Only keys of the [talvex] section are read; keys in other sections are ignored.
    ini.beginGroup(u"talvex"_s);
    for (const QString &key : ini.childKeys()) {
        // The first bad key stops the load with the file name in front of the message; keys before
        // it stay applied.
        if (!set(key, ini.value(key).toString(), error)) {
            *error = QStringLiteral("%1: %2").arg(file, *error);
            return false;
        }
    }
    return true;
}

bool ServerSettings::applyFlags(const QStringList &args, QString *error)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString key = args[i];
        if (!key.startsWith(u"--")) {
            *error = QStringLiteral("unexpected argument \"%1\"").arg(key);
            return false;
        }
        key = key.mid(2);
        QString value;
        // "--http-port=9000" splits at the first '='; "--http-port 9000" takes the next argument
        // as the value and skips over it.
        if (const qsizetype eq = key.indexOf(u'='); eq >= 0) {
            value = key.mid(eq + 1);
            key = key.left(eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            *error = QStringLiteral("--%1 needs a value").arg(key);
            return false;
        }
        // The config value is consumed here so it is not mistaken for a flag; the caller loads
        // that file itself.
        if (key == u"config") continue;
        // The first bad flag stops the loop; flags before it stay applied.
        if (!set(key, value, error)) return false;
    }
    return true;
}

bool ServerSettings::validate(QString *error) const
{
    if (requestKey.isEmpty()) {
        *error = QStringLiteral("the request key must not be empty");
        return false;
    }
    if (storePath.isEmpty() || publishFolder.isEmpty() || adminTokenFile.isEmpty()) {
        *error = QStringLiteral("store, publish folder and admin token file must be named");
        return false;
    }
    // A publish folder that does not exist yet is allowed; only an existing non-folder is refused.
    if (QFileInfo(publishFolder).exists() && !QFileInfo(publishFolder).isDir()) {
        *error = QStringLiteral("the publish folder %1 is not a folder").arg(publishFolder);
        return false;
    }
    // Each character must be a digit: "1256" passes, "12a" fails, and an empty string passes
    // because the loop never runs.
    for (const QChar c : newAccountRights) {
        if (!c.isDigit()) {
            *error = QStringLiteral("new-account-rights must be digits");
            return false;
        }
    }
    return true;
}

bool readAdminToken(const QString &path, QString *token, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the admin token file %1: %2").arg(path, f.errorString());
        return false;
    }
    *token = QString::fromLatin1(f.read(4096)).trimmed();
    // A token shorter than 16 characters, including an empty file, is refused.
    if (token->size() < 16) {
        *error = QStringLiteral("the admin token file %1 holds no usable token").arg(path);
        return false;
    }
    return true;
}

bool ensureAdminToken(const QString &path, QString *token, QString *error)
{
    // An existing file is never rewritten; its token is read instead.
    if (QFileInfo::exists(path)) return readAdminToken(path, token, error);
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    // 32 random bytes become 64 hex characters; the file holds them plus a newline, 65 bytes in
    // all.
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toHex();
    // Created with owner-only permissions from the start, never widened later.
    QFile f(path);
    // NewOnly makes the open fail instead of overwriting if the file appears after the exists
    // check; a short write or a failed flush is also an error.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(hex + '\n') != hex.size() + 1 || !f.flush()) {
        *error = QStringLiteral("cannot create the admin token file %1: %2").arg(path, f.errorString());
        return false;
    }
    *token = QString::fromLatin1(hex);
    return true;
}
