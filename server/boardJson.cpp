/*
 * Maps stored trade calls and notices to JSON objects and serialises lists of them as compact JSON
 * arrays. The list functions only loop over callObject and noticeObject, so member names and null
 * rules are decided in those two.
 */
#include "boardJson.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace board {

QJsonObject callObject(const TradeCall &call)
{
    // Any non-zero status counts as closed. While a call is open, close_time and close_point are
    // written as null instead of the stored text.
    const bool closed = call.status != 0;
    return QJsonObject{
        {u"id"_s, call.id},
        {u"status"_s, call.status},
        {u"open_time"_s, call.openTime},
        {u"kind"_s, call.kind},
        {u"tx_cd"_s, call.txCd},
        {u"open_point"_s, call.openPoint},
        {u"stop_point"_s, call.stopPoint},
        {u"win_point"_s, call.winPoint},
        {u"open_reason"_s, call.openReason},
        {u"close_time"_s, closed ? QJsonValue(call.closeTime) : QJsonValue(QJsonValue::Null)},
        {u"close_point"_s, closed ? QJsonValue(call.closePoint) : QJsonValue(QJsonValue::Null)},
        {u"scope"_s, call.scope},
        {u"minLevel"_s, call.minLevel},
    };
}

QJsonObject noticeObject(const Notice &notice)
{
    return QJsonObject{
        {u"id"_s, notice.id},
        {u"noticeDate"_s, notice.noticeDate},
        {u"title"_s, notice.title ? QJsonValue(*notice.title) : QJsonValue(QJsonValue::Null)},
        {u"noticeContent"_s, notice.content},
        {u"scope"_s, notice.scope},
        {u"minLevel"_s, notice.minLevel},
    };
}

QByteArray tradeCallsJson(const QList<TradeCall> &calls)
{
    QJsonArray a;
    for (const TradeCall &c : calls)
        a.append(callObject(c));
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QByteArray noticesJson(const QList<Notice> &notices)
{
    QJsonArray a;
    for (const Notice &n : notices)
        a.append(noticeObject(n));
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

} // namespace board
