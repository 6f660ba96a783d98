#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

// Everything `talvex serve` can be told, with its defaults. Read from an INI
// file (section [talvex]) and then from command-line flags, which win.
struct ServerSettings
{
    QString listen = QStringLiteral("127.0.0.1");
    int httpPort = 8080;
    int robotPort = 1235;
    QString storePath = QStringLiteral("./talvex.db");
    QString publishFolder = QStringLiteral("./publish");
    QString requestKey = QStringLiteral("h_Tupqe_");
    QString adminTokenFile = QStringLiteral("./admin.token");
    qint64 maxBodyBytes = 1024 * 1024;
    int idleTimeoutMs = 30000;
    bool newAccountsEnabled = true;
    QString newAccountScope = QStringLiteral("main");
    QString newAccountRights = QStringLiteral("1256");
    QString pwhashLimits = QStringLiteral("interactive"); // interactive, moderate, sensitive or min

    // The INI keys and flag names, one table so both stay in step.
    static QStringList keys();
    static QString help();

    // Loads `file` over the defaults. False with a message on an unreadable
    // file, an unknown key or a bad value.
    bool loadFile(const QString &file, QString *error);
    // Applies "--key value" / "--key=value" flags; "--config" is handled by the
    // caller. False with a message on an unknown flag or a bad value.
    bool applyFlags(const QStringList &args, QString *error);
    bool set(const QString &key, const QString &value, QString *error);
    bool validate(QString *error) const;

    QHostAddress listenAddress() const { return QHostAddress(listen); }
};

// Reads the operator token from its file, creating the file with a fresh
// random token and owner-only permissions when it is missing.
bool ensureAdminToken(const QString &path, QString *token, QString *error);
bool readAdminToken(const QString &path, QString *token, QString *error);
