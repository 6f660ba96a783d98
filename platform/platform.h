#pragma once

#include <QString>
#include <QStringList>

// What differs per operating system, behind one small set of functions. The
// target desktop opens targets through its shell and names programs with a
// suffix; on Linux the nearest native equivalents are used.
namespace platform {

// The folder of the running executable, with a trailing "/".
QString programFolder();

// "" on Linux, ".exe" on Windows: appended to program names started by file name.
QString executableSuffix();

// Opens a web address or a file with the desktop's default handler. The result
// is ignored on purpose: a target that cannot be opened produces no message.
void openWithShell(const QString &target);

// Starts a program that outlives us. Returns false and fills *error (when
// given) if it could not be started, e.g. because it is missing.
bool startDetached(const QString &program, const QStringList &args = {}, QString *error = nullptr);

// The local IPv4 address in dotted form: the first IPv4 address the host's own
// name resolves to, else the first non-loopback interface address. Throws
// AppError when the computer has no IPv4 address at all.
QString localIPv4Address();

// Plays a wave file without waiting for it; a missing file plays nothing.
void playWave(const QString &path);

} // namespace platform
