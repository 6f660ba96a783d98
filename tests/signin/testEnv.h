#pragma once

#include "clientContext.h"
#include "installKeys.h"
#include "myConfUtil.h"
#include "scriptedPrompts.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

// Desktop double: records what the windows open, start and end; programs are
// really started, so a missing one fails as it would for a user.
class RecordingDesktop : public Desktop
{
public:
    QStringList opened;
    QStringList started;
    int quits = 0;
    QString address = QStringLiteral("10.1.2.3");

    void openWithShell(const QString &target) override { opened << target; }
    bool startDetached(const QString &program, const QStringList &args, QString *error) override
    {
        started << program;
        return Desktop::startDetached(program, args, error);
    }
    QString localIPv4Address() override { return address; }
    void quitApplication() override { ++quits; }
};

// A fresh installation folder as the working folder, with its keys file and
// a server.ini pointing at the given port.
struct TestEnv
{
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    InstallKeys keys{QStringLiteral("Kyvarn482"), QStringLiteral("brisol"), QStringLiteral("h_Tupqe_")};
    ScriptedPrompts prompts;
    RecordingDesktop desktop;
    ClientContext ctx{keys, prompts, desktop, dir.path() + QLatin1Char('/')};

    explicit TestEnv(quint16 port)
    {
        QDir::setCurrent(dir.path());
        QDir().mkpath(QStringLiteral("conf"));
        keys.save();
        WriteServ(QStringLiteral("sid"), QStringLiteral("127.0.0.1"));
        WriteServ(QStringLiteral("pt"), QString::number(port));
    }
    ~TestEnv() { QDir::setCurrent(previous); }

    void writeLogo() const
    {
        QDir().mkpath(QStringLiteral("res"));
        QImage logo(40, 10, QImage::Format_ARGB32);
        logo.fill(Qt::blue);
        logo.save(QStringLiteral("res/logo.png"));
    }
};
