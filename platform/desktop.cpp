#include "desktop.h"

#include <QCoreApplication>
#include <QMetaObject>

void Desktop::quitApplication()
{
    // Queued so the caller's handler completes before the loop ends.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
