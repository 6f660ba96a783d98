// A bench-only host: the robot-link hub with an accept-all backend and one
// HTTP route that publishes a call, so the load generator can measure the hub
// alone. The real server is measured the same way through its operator API.
#include "robotHub.h"
#include "robotWire.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Every key signs on; the account is named after the user id.
class AcceptAllBackend : public HubBackend
{
public:
    std::optional<LinkAccount> accountForLinkKey(const QString &userId, const QString &) override
    {
        return LinkAccount{userId, userId, u"S"_s, u"2"_s, u"123456"_s};
    }
    void endSession(const QString &, const QString &) override {}
    void storeChatLine(const QString &, const QString &, const QString &) override {}
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({u"robot-port"_s, u"robot link port"_s, u"port"_s, u"1235"_s});
    args.addOption({u"http-port"_s, u"publish port"_s, u"port"_s, u"18080"_s});
    args.process(app);

    AcceptAllBackend backend;
    RobotHub hub(backend);
    if (!hub.listen(QHostAddress::LocalHost, args.value(u"robot-port"_s).toUShort())) {
        std::fprintf(stderr, "robot port: %s\n", qPrintable(hub.errorString()));
        return 1;
    }
    QHttpServer http;
    int published = 0;
    http.route(u"/publish"_s, QHttpServerRequest::Method::Post, [&hub, &published] {
        const int sent = hub.broadcast(QString::fromUtf16(robotwire::kCallOpenedCode),
                                       u"新喊单 %1"_s.arg(++published), u"黄金 买入|止损 1900"_s, nullptr);
        return QHttpServerResponse(QString::number(sent));
    });
    auto *tcp = new QTcpServer(&http);
    if (!tcp->listen(QHostAddress::LocalHost, args.value(u"http-port"_s).toUShort())) {
        std::fprintf(stderr, "http port: %s\n", qPrintable(tcp->errorString()));
        return 1;
    }
    http.bind(tcp);
    std::printf("ready robot %u http %u\n", hub.serverPort(), tcp->serverPort());
    std::fflush(stdout);
    return app.exec();
}
