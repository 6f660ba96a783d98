/*
 * Runs every sign-in test class in one QApplication and exits with 1 if any of them failed.
 */
#include "tests.h"

#include <QApplication>
#include <QTest>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int failed = 0;
    // Each object comes from a factory, runs through QTest::qExec with the same arguments, and its
    // failure count is added to the total.
    for (auto make :
         {makeSignInLogicTest, makeLoginTest, makeAddUserTest, makeNetIpTest, makeRealServerTest}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
