#pragma once

#include <QObject>

// The test classes of this area, run one after another by main.
QObject *makeSignInLogicTest();
QObject *makeLoginTest();
QObject *makeAddUserTest();
QObject *makeNetIpTest();
QObject *makeRealServerTest();
