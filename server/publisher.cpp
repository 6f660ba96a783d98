/*
 * Stores trade calls and notices and then announces them through Qt signals. Each action writes
 * the store first, logs one event line and emits only after the write succeeds, so listeners
 * always get the stored record with its id. mayView forwards the audience check.
 */
#include "publisher.h"

#include "audience.h"
#include "log.h"

Publisher::Publisher(Store &store, QObject *parent) : QObject(parent), m_store(store)
{
    // Registering the types lets the signals carry them across queued connections.
    qRegisterMetaType<TradeCall>();
    qRegisterMetaType<Notice>();
}

TradeCall Publisher::openCall(const TradeCall &draft)
{
    const TradeCall call = m_store.addCall(draft);
    talvexlog::event(
        QStringLiteral("call %1 opened (scope %2, level %3+)").arg(call.id).arg(call.scope, call.minLevel));
    emit callOpened(call);
    return call;
}

std::optional<TradeCall> Publisher::closeCall(qint64 id, const QString &closeTime, const QString &closePoint)
{
    const std::optional<TradeCall> call = m_store.closeCall(id, closeTime, closePoint);
    // When no open call has this id, nothing is logged or emitted.
    if (!call) return std::nullopt;
    // The close point is passed through printable so its text cannot break or forge the log line.
    talvexlog::event(QStringLiteral("call %1 closed at %2").arg(id).arg(talvexlog::printable(closePoint)));
    emit callClosed(*call);
    return call;
}

Notice Publisher::publishNotice(const Notice &draft)
{
    const Notice notice = m_store.addNotice(draft);
    talvexlog::event(QStringLiteral("notice %1 published (scope %2, level %3+)")
                         .arg(notice.id)
                         .arg(notice.scope, notice.minLevel));
    emit noticePublished(notice);
    return notice;
}

bool Publisher::mayView(const QString &accountScope, const QString &accountLevel, const TradeCall &call)
{
    return audience::mayView(accountScope, accountLevel, call.scope, call.minLevel);
}

bool Publisher::mayView(const QString &accountScope, const QString &accountLevel, const Notice &notice)
{
    return audience::mayView(accountScope, accountLevel, notice.scope, notice.minLevel);
}
