/*
 * Wraps the operating-system services the client needs in free functions. openWithShell and
 * playWave fail silently, startDetached returns false with a message, and localIPv4Address throws
 * AppError.
 */
#include "platform.h"

#include "errors.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QSoundEffect>
#include <QUrl>

namespace platform {

QString programFolder()
{
    // absolutePath() has no trailing slash, so one is appended for programFolder + name joins.
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + u'/';
}

QString executableSuffix()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return QString();
#endif
}

void openWithShell(const QString &target)
{
    if (target.trimmed().isEmpty()) return;
    // A plain path opens as a file; anything with a scheme as an address.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath())
                                               : QUrl::fromUserInput(target);
    QDesktopServices::openUrl(url);
}

bool startDetached(const QString &program, const QStringList &args, QString *error)
{
    const QFileInfo info(program);
    // Checked before starting so the message names the path in native separators.
    if (!info.exists() || !info.isExecutable()) {
        if (error)
            *error = QStringLiteral("%1 is missing or not executable").arg(QDir::toNativeSeparators(program));
        return false;
    }
    QProcess process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(args);
    // The program runs in its own folder, so its relative paths resolve there.
    process.setWorkingDirectory(info.absolutePath());
    if (!process.startDetached()) {
        if (error) *error = process.errorString();
        return false;
    }
    return true;
}

QString localIPv4Address()
{
    // fromName is a blocking lookup. A loopback address it returns is accepted, unlike in the
    // interface scan below.
    const QHostInfo host = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress &a : host.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString();
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
    throw AppError(QStringLiteral("This computer has no IPv4 address"));
}

void playWave(const QString &path)
{
    if (!QFileInfo::exists(path)) return;
    // One effect per call, freed when it stops, so overlapping sounds work.
    auto *effect = new QSoundEffect(QCoreApplication::instance());
    // The effect is parented to the application object and freed once playback stops or its source
    // fails to load.
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying()) effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error) effect->deleteLater();
    });
    effect->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    effect->play();
}

} // namespace platform
