/*
 * Declares the SQLite store, one Qt Sql connection behind the Store interface. Construction opens
 * and migrates the file and can throw StoreError; after that each override runs prepared
 * statements through the private prepare and exec helpers. readCalls and readNotices map query
 * rows for the call and notice methods.
 */
#pragma once

#include "store.h"

#include <QSqlDatabase>

// Declared ahead only, since QSqlQuery appears here just in private signatures.
class QSqlQuery;

// Store in one SQLite file through Qt Sql. Prepared statements only; the
// schema is created and migrated forward on open (table schema_version).
// One instance belongs to the thread that opened it.
class SqliteStore : public Store
{
public:
    // Throws StoreError when the file cannot be opened or migrated.
    explicit SqliteStore(const QString &path);
    // Closes the connection and removes it from Qt's registry under its unique name.
    ~SqliteStore() override;
    // Copies are refused, since a copy would share the connection name that the destructor
    // removes.
    SqliteStore(const SqliteStore &) = delete;
    SqliteStore &operator=(const SqliteStore &) = delete;

    // Reads the version row; 0 when the table holds no row.
    int schemaVersion();
    // The number of migration steps, which is the version a fully migrated file holds.
    static int latestSchemaVersion();

    std::optional<Account> findAccount(const QString &userId) override;
    bool addAccount(const Account &account) override;
    bool updateAccount(const Account &account) override;
    bool mobileTaken(const QString &mobile, const QString &exceptUserId) override;
    QList<Account> listAccounts() override;
    bool isEmpty() override;

    void startSession(const Session &session) override;
    std::optional<SessionAccount> accountForLink(const QString &userId, const QString &linkKey) override;
    bool endSession(const QString &userId, const QString &linkKey) override;
    bool hasLiveSession(const QString &userId) override;
    int endSessionsOf(const QString &userId) override;

    TradeCall addCall(const TradeCall &call) override;
    std::optional<TradeCall> closeCall(qint64 id, const QString &closeTime,
                                       const QString &closePoint) override;
    std::optional<TradeCall> findCall(qint64 id) override;
    QList<TradeCall> callsFor(const QString &scope, int level, int limit) override;
    QList<TradeCall> listCalls(int limit) override;

    Notice addNotice(const Notice &notice) override;
    std::optional<Notice> findNotice(qint64 id) override;
    QList<Notice> noticesFor(const QString &scope, int level, int limit) override;
    QList<Notice> listNotices(int limit) override;

    qint64 appendChatLine(const ChatLine &line) override;
    QList<ChatLine> recentChatLines(int limit) override;

private:
    QSqlQuery prepare(const QString &sql);
    void exec(QSqlQuery &query);
    void migrate();
    QList<TradeCall> readCalls(QSqlQuery &query);
    QList<Notice> readNotices(QSqlQuery &query);

    // The per-instance Qt connection name, built in the constructor and used to remove the
    // connection.
    QString m_connection;
    QSqlDatabase m_db;
};
