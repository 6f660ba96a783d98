#pragma once

#include <QString>
#include <QStringList>

// The sign-in state the main window keeps, read from the hand-off line that
// the sign-in window writes: the reply of logonAuthN, the user id and the
// local address, all ":"-separated.
QStringList splitString(const QString &text, const QString &separator);

// "0" 体验用户, "1" 正式用户, "2" VIP用户, anything else 未知.
QString getLevelName(const QString &levelCode);

struct SignInFields
{
    QString field1;       // account attribute, carried but not interpreted
    QString nickName;     // 2
    QString scopeCode;    // 3
    QString linkKey;      // 5
    QString levelCode;    // 8
    QString rightsDigits; // 9
    QString userId;       // 10
    QString localAddress; // 11

    // Fields missing from a short line read as empty.
    static SignInFields fromHandOffLine(const QString &line);

    // "用户名：" + user id + " 等级：" + level name.
    QString userLabel() const;
};
