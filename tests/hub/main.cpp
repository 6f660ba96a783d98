#include <QCoreApplication>

int runRobotWireTests(int argc, char **argv);
int runRobotHubTests(int argc, char **argv);
int runHubServerTests(int argc, char **argv);

// The wire forms, the hub over real sockets, then the hub inside the real server.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = runRobotWireTests(argc, argv);
    failed += runRobotHubTests(argc, argv);
    failed += runHubServerTests(argc, argv);
    return failed;
}
