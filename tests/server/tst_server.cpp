// talvex: store, HTTP layer, business service, operator API and the program itself.
#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <vector>

#include <QtTest>
#include <sodium.h>

// Builds one test object per area through its factory and runs them one after another with
// QTest::qExec inside a single QCoreApplication, after libsodium is initialised. The exit status
// counts the test objects that had failures, not the single failed tests.
std::unique_ptr<QObject> makeStoreTest();
std::unique_ptr<QObject> makeHttpTest();
std::unique_ptr<QObject> makeServiceTest();
std::unique_ptr<QObject> makeAdminTest();
std::unique_ptr<QObject> makeProgramTest();

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Returns 1 before any test runs when sodium_init fails.
    if (sodium_init() < 0) return 1;
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(makeStoreTest());
    tests.push_back(makeHttpTest());
    tests.push_back(makeServiceTest());
    tests.push_back(makeAdminTest());
    tests.push_back(makeProgramTest());
    int failed = 0;
    for (const auto &t : tests)
        failed += QTest::qExec(t.get(), argc, argv) != 0 ? 1 : 0;
    return failed;
}
