#pragma once

#include "platform.h"

#include <QString>
#include <QStringList>

// The desktop as the windows see it: the platform functions behind virtual
// calls, so a test can record what a window opened or started instead of
// launching a browser or ending the test program.
class Desktop
{
public:
    virtual ~Desktop() = default;

    virtual void openWithShell(const QString &target) { platform::openWithShell(target); }
    virtual bool startDetached(const QString &program, const QStringList &args, QString *error)
    {
        return platform::startDetached(program, args, error);
    }
    virtual QString localIPv4Address() { return platform::localIPv4Address(); }
    virtual void playWave(const QString &path) { platform::playWave(path); }
    // Ends the program (after the current event finishes).
    virtual void quitApplication();
};
