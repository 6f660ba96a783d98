#pragma once

#include "store.h"

#include <QObject>

#include <optional>

// The single place through which trade calls are opened and closed and
// announcements published: it writes the store and then tells whoever
// listens (the robot-link hub pushes to the connected clients that may see
// the item, see mayView).
class Publisher : public QObject
{
    Q_OBJECT
public:
    explicit Publisher(Store &store, QObject *parent = nullptr);

    // Store the call (status open) and emit callOpened. Throws StoreError.
    TradeCall openCall(const TradeCall &draft);
    // Close an open call and emit callClosed; nullopt when no such open call.
    std::optional<TradeCall> closeCall(qint64 id, const QString &closeTime, const QString &closePoint);
    // Store the notice and emit noticePublished.
    Notice publishNotice(const Notice &draft);

    // Whether an account of this scope and level code may see the item.
    static bool mayView(const QString &accountScope, const QString &accountLevel, const TradeCall &call);
    static bool mayView(const QString &accountScope, const QString &accountLevel, const Notice &notice);

signals:
    void callOpened(const TradeCall &call);
    void callClosed(const TradeCall &call);
    void noticePublished(const Notice &notice);

private:
    Store &m_store;
};
