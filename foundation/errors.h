#pragma once

#include <QString>
#include <stdexcept>

// Base of the errors our logic raises. Windows catch it at the edge of a user
// action and show message(); it never crosses an event-loop boundary.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A settings file could not be written ("Unable to write to <file>").
class SettingsWriteError : public AppError
{
public:
    using AppError::AppError;
};

// A stored value or other text that should be hexadecimal is not.
class ConvertError : public AppError
{
public:
    using AppError::AppError;
};

// The installation keys file is missing, unreadable or incomplete.
class KeysFileError : public AppError
{
public:
    using AppError::AppError;
};
