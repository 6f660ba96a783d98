#include "sqliteStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// readAccount reads these columns by position, so their order must match its indexes 0 to 15.
// chat_denied exists only after the second migration step.
const QString kAccountColumns =
    u"user_id, nickname, password_hash, qq, mobile, sale_code, product_id, org_no, "
    "status, role, level, rights, scope, expiry, chat_denied, created"_s;
// Each step moves the schema one version forward; never edit a released step.
const QList<QStringList> kMigrations = {
    {
        u"CREATE TABLE accounts (user_id TEXT PRIMARY KEY, nickname TEXT NOT NULL, password_hash TEXT NOT "
        u"NULL, "
        "qq TEXT NOT NULL, mobile TEXT NOT NULL, sale_code TEXT NOT NULL, product_id TEXT NOT NULL, "
        "org_no TEXT NOT NULL, status INTEGER NOT NULL, role TEXT NOT NULL, level TEXT NOT NULL, "
        "rights TEXT NOT NULL, scope TEXT NOT NULL, expiry TEXT NOT NULL, created TEXT NOT NULL)"_s,
        u"CREATE INDEX accounts_mobile ON accounts (mobile)"_s,
        u"CREATE TABLE sessions (id INTEGER PRIMARY KEY, user_id TEXT NOT NULL REFERENCES accounts "
        u"(user_id), "
        "link_key TEXT NOT NULL, client_address TEXT NOT NULL, peer_address TEXT NOT NULL, "
        "started TEXT NOT NULL, ended TEXT)"_s,
        u"CREATE UNIQUE INDEX sessions_key ON sessions (user_id, link_key)"_s,
        u"CREATE TABLE trade_calls (id INTEGER PRIMARY KEY AUTOINCREMENT, status INTEGER NOT NULL, "
        "open_time TEXT NOT NULL, kind TEXT NOT NULL, tx_cd TEXT NOT NULL, open_point TEXT NOT NULL, "
        "stop_point TEXT NOT NULL, win_point TEXT NOT NULL, open_reason TEXT NOT NULL, close_time TEXT, "
        "close_point TEXT, scope TEXT NOT NULL, min_level INTEGER NOT NULL)"_s,
        u"CREATE TABLE announcements (id INTEGER PRIMARY KEY AUTOINCREMENT, notice_date TEXT NOT NULL, "
        "title TEXT, content TEXT NOT NULL, scope TEXT NOT NULL, min_level INTEGER NOT NULL)"_s,
        u"CREATE TABLE chat_lines (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL, "
        "nickname TEXT NOT NULL, text TEXT NOT NULL, time TEXT NOT NULL)"_s,
    },
    {
        u"ALTER TABLE accounts ADD COLUMN chat_denied INTEGER NOT NULL DEFAULT 0"_s,
    },
};

// Qt binds a null QString as SQL NULL; the text columns want "".
QString nn(const QString &s)
{
    // Null becomes "" so the NOT NULL text columns accept a missing value.
    return s.isNull() ? QStringLiteral("") : s;
}

QString isoTime(const QDateTime &t)
{
    // Every stored time is converted to UTC before formatting, so stored times compare as text in
    // one zone.
    return t.toUTC().toString(Qt::ISODate);
}

Account readAccount(const QSqlQuery &q)
{
    Account a;
    a.userId = q.value(0).toString();
    a.nickname = q.value(1).toString();
    a.passwordHash = q.value(2).toString();
    a.qq = q.value(3).toString();
    a.mobile = q.value(4).toString();
    a.saleCode = q.value(5).toString();
    a.productId = q.value(6).toString();
    a.orgNo = q.value(7).toString();
    // Only status 1 counts as enabled; any other stored value reads as disabled.
    a.enabled = q.value(8).toInt() == 1;
    a.role = q.value(9).toString();
    a.level = q.value(10).toString();
    a.rights = q.value(11).toString();
    a.scope = q.value(12).toString();
    a.expiry = q.value(13).toString();
    a.chatDenied = q.value(14).toInt() != 0;
    // Text that does not parse yields an invalid QDateTime without an error.
    a.created = QDateTime::fromString(q.value(15).toString(), Qt::ISODate);
    return a;
}

void bindAccount(QSqlQuery &q, const Account &a)
{
    q.bindValue(u":user_id"_s, nn(a.userId));
    q.bindValue(u":nickname"_s, nn(a.nickname));
    q.bindValue(u":password_hash"_s, nn(a.passwordHash));
    q.bindValue(u":qq"_s, nn(a.qq));
    q.bindValue(u":mobile"_s, nn(a.mobile));
    q.bindValue(u":sale_code"_s, nn(a.saleCode));
    q.bindValue(u":product_id"_s, nn(a.productId));
    q.bindValue(u":org_no"_s, nn(a.orgNo));
    q.bindValue(u":status"_s, a.enabled ? 1 : 0);
    q.bindValue(u":role"_s, nn(a.role));
    q.bindValue(u":level"_s, nn(a.level));
    q.bindValue(u":rights"_s, nn(a.rights));
    q.bindValue(u":scope"_s, nn(a.scope));
    q.bindValue(u":expiry"_s, nn(a.expiry));
    // :created is not bound here; addAccount binds it, and updateAccount leaves the creation time
    // unchanged.
    q.bindValue(u":chat_denied"_s, a.chatDenied ? 1 : 0);
}

} // namespace

SqliteStore::SqliteStore(const QString &path)
    : m_connection(u"talvex-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    m_db.setDatabaseName(path);
    if (!m_db.open())
        throw StoreError(QStringLiteral("cannot open the store %1: %2").arg(path, m_db.lastError().text()));
    for (const QString &pragma : {u"PRAGMA foreign_keys = ON"_s, u"PRAGMA busy_timeout = 5000"_s}) {
        QSqlQuery q = prepare(pragma);
        exec(q);
    }
    migrate();
}

SqliteStore::~SqliteStore()
{
    m_db.close();
    // The handle is dropped before removeDatabase, because Qt warns when a connection being
    // removed is still held.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlQuery SqliteStore::prepare(const QString &sql)
{
    QSqlQuery q(m_db);
    if (!q.prepare(sql))
        throw StoreError(QStringLiteral("store statement failed to prepare: %1").arg(q.lastError().text()));
    return q;
}

void SqliteStore::exec(QSqlQuery &query)
{
    if (!query.exec())
        throw StoreError(QStringLiteral("store statement failed: %1").arg(query.lastError().text()));
}

int SqliteStore::latestSchemaVersion()
{
    return int(kMigrations.size());
}

int SqliteStore::schemaVersion()
{
    QSqlQuery q = prepare(u"SELECT version FROM schema_version"_s);
    exec(q);
    // No row reads as version 0, the state of a new file.
    return q.next() ? q.value(0).toInt() : 0;
}

void SqliteStore::migrate()
{
    QSqlQuery create = prepare(u"CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"_s);
    exec(create);
    int version = schemaVersion();
    if (version == 0) {
        // The row is inserted only when none exists, so the table always holds a single version
        // row.
        QSqlQuery init = prepare(u"INSERT INTO schema_version (version) SELECT 0 WHERE NOT EXISTS "
                                 "(SELECT 1 FROM schema_version)"_s);
        exec(init);
    }
    // A store written by a newer program is refused instead of being used with an unknown schema.
    if (version > latestSchemaVersion())
        throw StoreError(QStringLiteral("the store has schema version %1, newer than this program knows (%2)")
                             .arg(version)
                             .arg(latestSchemaVersion()));
    // Each step runs with its version bump in one transaction: on failure that step rolls back and
    // the error is rethrown, while earlier steps stay committed. A new file runs steps 0 and 1 and
    // ends at 2; a file at 1 runs only step 1.
    for (; version < latestSchemaVersion(); ++version) {
        if (!m_db.transaction())
            throw StoreError(QStringLiteral("cannot start a migration: %1").arg(m_db.lastError().text()));
        try {
            for (const QString &sql : kMigrations[version]) {
                QSqlQuery step = prepare(sql);
                exec(step);
            }
            QSqlQuery bump = prepare(u"UPDATE schema_version SET version = :v"_s);
            bump.bindValue(u":v"_s, version + 1);
            exec(bump);
        } catch (const StoreError &) {
            m_db.rollback();
            throw;
        }
        if (!m_db.commit())
            throw StoreError(QStringLiteral("cannot commit a migration: %1").arg(m_db.lastError().text()));
    }
}

std::optional<Account> SqliteStore::findAccount(const QString &userId)
{
    QSqlQuery q = prepare(u"SELECT "_s + kAccountColumns + u" FROM accounts WHERE user_id = :user_id"_s);
    q.bindValue(u":user_id"_s, userId);
    exec(q);
    if (!q.next()) return std::nullopt;
    return readAccount(q);
}

bool SqliteStore::addAccount(const Account &account)
{
    // The NOT EXISTS guard makes a duplicate user id insert nothing, so the method returns false
    // instead of throwing. The guard uses its own placeholder, user_id2, bound to the same id.
    QSqlQuery q =
        prepare(u"INSERT INTO accounts ("_s + kAccountColumns +
                u") SELECT :user_id, :nickname, :password_hash, :qq, :mobile, :sale_code, :product_id, "
                ":org_no, :status, :role, :level, :rights, :scope, :expiry, :chat_denied, :created "
                "WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE user_id = :user_id2)"_s);
    bindAccount(q, account);
    q.bindValue(u":created"_s,
                isoTime(account.created.isValid() ? account.created : QDateTime::currentDateTimeUtc()));
    q.bindValue(u":user_id2"_s, account.userId);
    exec(q);
    return q.numRowsAffected() == 1;
}

bool SqliteStore::updateAccount(const Account &account)
{
    QSqlQuery q =
        prepare(u"UPDATE accounts SET nickname = :nickname, password_hash = :password_hash, qq = :qq, "
                "mobile = :mobile, sale_code = :sale_code, product_id = :product_id, org_no = :org_no, "
                "status = :status, role = :role, level = :level, rights = :rights, scope = :scope, "
                "expiry = :expiry, chat_denied = :chat_denied WHERE user_id = :user_id"_s);
    bindAccount(q, account);
    exec(q);
    // False when no account has this user id.
    return q.numRowsAffected() == 1;
}

bool SqliteStore::mobileTaken(const QString &mobile, const QString &exceptUserId)
{
    // exceptUserId leaves out the account being edited, so it may keep its own number.
    QSqlQuery q = prepare(u"SELECT 1 FROM accounts WHERE mobile = :mobile AND user_id <> :except LIMIT 1"_s);
    q.bindValue(u":mobile"_s, nn(mobile));
    q.bindValue(u":except"_s, nn(exceptUserId));
    exec(q);
    return q.next();
}

QList<Account> SqliteStore::listAccounts()
{
    QSqlQuery q = prepare(u"SELECT "_s + kAccountColumns + u" FROM accounts ORDER BY user_id"_s);
    exec(q);
    QList<Account> out;
    while (q.next())
        out.append(readAccount(q));
    return out;
}

bool SqliteStore::isEmpty()
{
    // Counts accounts, calls and notices only; sessions and chat lines do not make a store
    // non-empty.
    QSqlQuery q = prepare(u"SELECT (SELECT COUNT(*) FROM accounts) + (SELECT COUNT(*) FROM trade_calls) "
                          "+ (SELECT COUNT(*) FROM announcements)"_s);
    exec(q);
    return q.next() && q.value(0).toLongLong() == 0;
}

void SqliteStore::startSession(const Session &session)
{
    // The unique (user_id, link_key) index and the foreign key make a repeated pair or an unknown
    // user fail, and exec throws StoreError.
    QSqlQuery q = prepare(u"INSERT INTO sessions (user_id, link_key, client_address, peer_address, started) "
                          "VALUES (:user_id, :link_key, :client, :peer, :started)"_s);
    q.bindValue(u":user_id"_s, nn(session.userId));
    q.bindValue(u":link_key"_s, nn(session.linkKey));
    q.bindValue(u":client"_s, nn(session.clientAddress));
    q.bindValue(u":peer"_s, nn(session.peerAddress));
    q.bindValue(u":started"_s,
                isoTime(session.started.isValid() ? session.started : QDateTime::currentDateTimeUtc()));
    exec(q);
}

std::optional<SessionAccount> SqliteStore::accountForLink(const QString &userId, const QString &linkKey)
{
    // A link resolves only while its session is not ended and the account's status is 1, so a
    // disabled account cannot sign on with an old key.
    QSqlQuery q = prepare(u"SELECT a.user_id, a.nickname, a.scope, a.level, a.rights, a.chat_denied "
                          "FROM sessions s JOIN accounts a ON a.user_id = s.user_id "
                          "WHERE s.user_id = :user_id AND s.link_key = :link_key AND s.ended IS NULL "
                          "AND a.status = 1"_s);
    q.bindValue(u":user_id"_s, userId);
    q.bindValue(u":link_key"_s, linkKey);
    exec(q);
    if (!q.next()) return std::nullopt;
    return SessionAccount{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toString(), q.value(4).toString(), q.value(5).toInt() != 0};
}

bool SqliteStore::endSession(const QString &userId, const QString &linkKey)
{
    QSqlQuery q =
        prepare(u"UPDATE sessions SET ended = :now WHERE user_id = :user_id AND link_key = :link_key "
                "AND ended IS NULL"_s);
    q.bindValue(u":now"_s, isoTime(QDateTime::currentDateTimeUtc()));
    q.bindValue(u":user_id"_s, userId);
    q.bindValue(u":link_key"_s, linkKey);
    exec(q);
    return q.numRowsAffected() > 0;
}

bool SqliteStore::hasLiveSession(const QString &userId)
{
    QSqlQuery q = prepare(u"SELECT 1 FROM sessions WHERE user_id = :user_id AND ended IS NULL LIMIT 1"_s);
    q.bindValue(u":user_id"_s, userId);
    exec(q);
    return q.next();
}

int SqliteStore::endSessionsOf(const QString &userId)
{
    QSqlQuery q = prepare(u"UPDATE sessions SET ended = :now WHERE user_id = :user_id AND ended IS NULL"_s);
    q.bindValue(u":now"_s, isoTime(QDateTime::currentDateTimeUtc()));
    q.bindValue(u":user_id"_s, userId);
    exec(q);
    // The number of sessions that were still live, 0 when there were none.
    return q.numRowsAffected();
}
