#pragma once

#include <QString>

// Profile-file access with the behaviour desktop users' existing settings files
// rely on: case-insensitive section and key names, defaults for anything
// missing, values cut to 2047 bytes, and writes that change only the one line
// concerned. Files are GBK text. Every call opens, acts and closes: nothing is cached.
namespace ini {

constexpr qsizetype kMaxValueBytes = 2047;

QString read(const QString &path, const QString &section, const QString &key, const QString &defaultValue);

// Throws SettingsWriteError("Unable to write to <path>") when the file cannot be written.
void write(const QString &path, const QString &section, const QString &key, const QString &value);

} // namespace ini
