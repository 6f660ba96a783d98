#pragma once

#include "errors.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

// Runs a blocking service call on a pool thread and delivers its outcome on
// the context object's thread, so a window keeps painting while it waits and
// its handlers never re-enter. The outcome is dropped if the context is gone.
template <typename R> struct Outcome
{
    bool ok = false;
    R value{};
    QString error;
};

template <typename R, typename Work, typename Done> void runOffThread(QObject *context, Work work, Done done)
{
    auto *watcher = new QFutureWatcher<Outcome<R>>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        const Outcome<R> outcome = watcher->result();
        watcher->deleteLater();
        done(outcome);
    });
    watcher->setFuture(QtConcurrent::run([work]() {
        Outcome<R> o;
        try {
            o.value = work();
            o.ok = true;
        } catch (const AppError &e) {
            o.error = e.message();
        } catch (const std::exception &e) {
            o.error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            o.error = QStringLiteral("unknown error");
        }
        return o;
    }));
}
