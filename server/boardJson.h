#pragma once

#include "store.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

// The JSON replies of getTradePoints and getAnnouncement, members named as
// the client reads them. Extra members (id, scope, minLevel) are ignored by
// the client and help operators.
namespace board {

QJsonObject callObject(const TradeCall &call);
QJsonObject noticeObject(const Notice &notice);
QByteArray tradeCallsJson(const QList<TradeCall> &calls);
QByteArray noticesJson(const QList<Notice> &notices);

} // namespace board
