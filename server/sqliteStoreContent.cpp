// Trade calls, announcements and chat lines of SqliteStore.
#include "sqliteStore.h"

#include "audience.h"

#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

const QString kCallColumns =
    u"id, status, open_time, kind, tx_cd, open_point, stop_point, win_point, open_reason, "
    "close_time, close_point, scope, min_level"_s;
const QString kNoticeColumns = u"id, notice_date, title, content, scope, min_level"_s;
// Open calls first, newest first; then closed calls by close time, newest first.
const QString kCallOrder =
    u" ORDER BY status, CASE WHEN status = 0 THEN '' ELSE close_time END DESC, id DESC"_s;
// Same rule as audience::mayView.
const QString kAudience = u" WHERE (scope = '*' OR scope = :scope) AND min_level <= :level"_s;

// Qt binds a null QString as SQL NULL; the text columns want "".
QString nn(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// Rows become TradeCalls by column position, in kCallColumns order; an empty result gives an empty
// list. min_level is stored as a number, so a stored 2 comes back as "2".
QList<TradeCall> SqliteStore::readCalls(QSqlQuery &query)
{
    exec(query);
    QList<TradeCall> out;
    while (query.next()) {
        TradeCall c;
        c.id = query.value(0).toLongLong();
        c.status = query.value(1).toInt();
        // text() keeps a NULL column as a null QString, apart from an empty one.
        c.openTime = text(query.value(2));
        c.kind = text(query.value(3));
        c.txCd = text(query.value(4));
        c.openPoint = text(query.value(5));
        c.stopPoint = text(query.value(6));
        c.winPoint = text(query.value(7));
        c.openReason = text(query.value(8));
        c.closeTime = text(query.value(9));
        c.closePoint = text(query.value(10));
        c.scope = text(query.value(11));
        c.minLevel = QString::number(query.value(12).toInt());
        out.append(c);
    }
    return out;
}

// Every new call is stored open (status 0) with no close fields. It is then read back from the
// table so the result carries the generated id and the stored rank form of minLevel.
TradeCall SqliteStore::addCall(const TradeCall &call)
{
    QSqlQuery q = prepare(u"INSERT INTO trade_calls (status, open_time, kind, tx_cd, open_point, stop_point, "
                          "win_point, open_reason, scope, min_level) VALUES (0, :open_time, :kind, :tx_cd, "
                          ":open_point, :stop_point, :win_point, :open_reason, :scope, :min_level)"_s);
    q.bindValue(u":open_time"_s, nn(call.openTime));
    q.bindValue(u":kind"_s, nn(call.kind));
    q.bindValue(u":tx_cd"_s, nn(call.txCd));
    q.bindValue(u":open_point"_s, nn(call.openPoint));
    q.bindValue(u":stop_point"_s, nn(call.stopPoint));
    q.bindValue(u":win_point"_s, nn(call.winPoint));
    q.bindValue(u":open_reason"_s, nn(call.openReason));
    q.bindValue(u":scope"_s, nn(call.scope));
    // The rank is kept as a number because kAudience compares it with min_level <= :level.
    q.bindValue(u":min_level"_s, audience::levelRank(call.minLevel));
    exec(q);
    return *findCall(q.lastInsertId().toLongLong());
}

std::optional<TradeCall> SqliteStore::closeCall(qint64 id, const QString &closeTime,
                                                const QString &closePoint)
{
    QSqlQuery q =
        prepare(u"UPDATE trade_calls SET status = 1, close_time = :close_time, close_point = :close_point "
                "WHERE id = :id AND status = 0"_s);
    q.bindValue(u":close_time"_s, nn(closeTime));
    q.bindValue(u":close_point"_s, nn(closePoint));
    q.bindValue(u":id"_s, id);
    exec(q);
    // WHERE status = 0 lets only an open call be closed. A second close, or an unknown id, touches
    // no row and yields nullopt.
    if (q.numRowsAffected() != 1) return std::nullopt;
    return findCall(id);
}

std::optional<TradeCall> SqliteStore::findCall(qint64 id)
{
    QSqlQuery q = prepare(u"SELECT "_s + kCallColumns + u" FROM trade_calls WHERE id = :id"_s);
    q.bindValue(u":id"_s, id);
    // An id with no row yields nullopt; otherwise the first row read is returned.
    const QList<TradeCall> rows = readCalls(q);
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

QList<TradeCall> SqliteStore::callsFor(const QString &scope, int level, int limit)
{
    // A row passes kAudience when its scope is "*" or equals scope and its min_level is at most
    // level. With level 1, rows at min_level 0 and 1 pass but 2 does not. LIMIT applies after
    // kCallOrder, so open calls are kept before closed ones.
    QSqlQuery q = prepare(u"SELECT "_s + kCallColumns + u" FROM trade_calls"_s + kAudience + kCallOrder +
                          u" LIMIT :limit"_s);
    q.bindValue(u":scope"_s, scope);
    q.bindValue(u":level"_s, level);
    q.bindValue(u":limit"_s, limit);
    return readCalls(q);
}

QList<TradeCall> SqliteStore::listCalls(int limit)
{
    // The same order and limit as callsFor, but with no audience filter, so every call is a
    // candidate.
    QSqlQuery q =
        prepare(u"SELECT "_s + kCallColumns + u" FROM trade_calls"_s + kCallOrder + u" LIMIT :limit"_s);
    q.bindValue(u":limit"_s, limit);
    return readCalls(q);
}

QList<Notice> SqliteStore::readNotices(QSqlQuery &query)
{
    exec(query);
    QList<Notice> out;
    while (query.next()) {
        Notice n;
        n.id = query.value(0).toLongLong();
        n.noticeDate = text(query.value(1));
        // title is set only for a non-NULL column. A notice stored without a title reads back with
        // title unset, while an empty title stays an empty string.
        if (!query.value(2).isNull()) n.title = query.value(2).toString();
        n.content = text(query.value(3));
        n.scope = text(query.value(4));
        n.minLevel = QString::number(query.value(5).toInt());
        out.append(n);
    }
    return out;
}

Notice SqliteStore::addNotice(const Notice &notice)
{
    QSqlQuery q = prepare(u"INSERT INTO announcements (notice_date, title, content, scope, min_level) "
                          "VALUES (:date, :title, :content, :scope, :min_level)"_s);
    q.bindValue(u":date"_s, nn(notice.noticeDate));
    q.bindValue(u":title"_s,
                notice.title ? QVariant(nn(*notice.title)) : QVariant(QMetaType::fromType<QString>()));
    q.bindValue(u":content"_s, nn(notice.content));
    q.bindValue(u":scope"_s, nn(notice.scope));
    q.bindValue(u":min_level"_s, audience::levelRank(notice.minLevel));
    exec(q);
    return *findNotice(q.lastInsertId().toLongLong());
}

std::optional<Notice> SqliteStore::findNotice(qint64 id)
{
    QSqlQuery q = prepare(u"SELECT "_s + kNoticeColumns + u" FROM announcements WHERE id = :id"_s);
    q.bindValue(u":id"_s, id);
    const QList<Notice> rows = readNotices(q);
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

QList<Notice> SqliteStore::noticesFor(const QString &scope, int level, int limit)
{
    QSqlQuery q = prepare(u"SELECT "_s + kNoticeColumns + u" FROM announcements"_s + kAudience +
                          u" ORDER BY notice_date DESC, id DESC LIMIT :limit"_s);
    q.bindValue(u":scope"_s, scope);
    q.bindValue(u":level"_s, level);
    q.bindValue(u":limit"_s, limit);
    return readNotices(q);
}

QList<Notice> SqliteStore::listNotices(int limit)
{
    QSqlQuery q = prepare(u"SELECT "_s + kNoticeColumns +
                          u" FROM announcements ORDER BY notice_date DESC, id DESC LIMIT :limit"_s);
    q.bindValue(u":limit"_s, limit);
    return readNotices(q);
}

qint64 SqliteStore::appendChatLine(const ChatLine &line)
{
    QSqlQuery q = prepare(u"INSERT INTO chat_lines (user_id, nickname, text, time) "
                          "VALUES (:user_id, :nickname, :text, :time)"_s);
    q.bindValue(u":user_id"_s, nn(line.userId));
    q.bindValue(u":nickname"_s, nn(line.nickname));
    q.bindValue(u":text"_s, nn(line.text));
    // A line without a valid time is stamped with the current time. Either way it is stored as UTC
    // ISO-8601 text, which recentChatLines parses back.
    q.bindValue(
        u":time"_s,
        (line.time.isValid() ? line.time : QDateTime::currentDateTimeUtc()).toUTC().toString(Qt::ISODate));
    exec(q);
    return q.lastInsertId().toLongLong();
}

QList<ChatLine> SqliteStore::recentChatLines(int limit)
{
    QSqlQuery q =
        prepare(u"SELECT id, user_id, nickname, text, time FROM chat_lines ORDER BY id DESC LIMIT :limit"_s);
    q.bindValue(u":limit"_s, limit);
    exec(q);
    QList<ChatLine> out;
    while (q.next())
        out.prepend(ChatLine{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString(),
                             QDateTime::fromString(q.value(4).toString(), Qt::ISODate)});
    return out;
}
