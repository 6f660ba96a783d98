#include <QCoreApplication>

int runRobotWireTests(int argc, char **argv);
int runRobotHubTests(int argc, char **argv);

// Two test classes in one executable: the wire forms, then the hub over real sockets.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = runRobotWireTests(argc, argv);
    failed += runRobotHubTests(argc, argv);
    return failed;
}
