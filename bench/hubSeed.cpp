// hubseed: prepares N signed-in accounts on a running talvex for the load
// generator. Each account is added through the operator API (an existing one
// is reused) and signed in through the business service, which issues its
// link key. Writes "userId linkKey scope" lines for `hubload --accounts`.
#include "Des.h"
#include "IServerBusiness.h"
#include "syncHttp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Creates one account through the operator API with a JSON body and the operator token as a Bearer
// header; true means the account exists afterwards, either newly added (200) or already present
// (409 whose body mentions "exists"). A transport failure or any other status gives false.
bool addAccount(const QString &base, const QByteArray &token, const QString &userId, const QString &password,
                const QString &scope)
{
    // Level "2" and rights "123456" are the same for every seeded account; only the id, password
    // and scope vary.
    const QJsonObject args{{u"userId"_s, userId},      {u"password"_s, password}, {u"level"_s, u"2"_s},
                           {u"rights"_s, u"123456"_s}, {u"scope"_s, scope},       {u"qq"_s, u"10000"_s}};
    const HttpExchange x =
        httpPost(QUrl(base + u"/Talvex/admin/user/add"_s), QJsonDocument(args).toJson(QJsonDocument::Compact),
                 {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}});
    // A taken id is fine: the account is still there from an earlier run.
    return x.transportOk && (x.status == 200 || (x.status == 409 && x.body.contains("exists")));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({u"url"_s, u"server base address"_s, u"url"_s, u"http://127.0.0.1:8080"_s});
    args.addOption({u"token-file"_s, u"operator token file"_s, u"file"_s, u"./admin.token"_s});
    args.addOption({u"request-key"_s, u"the service's request key"_s, u"key"_s, u"h_Tupqe_"_s});
    args.addOption({u"count"_s, u"accounts"_s, u"n"_s, u"1000"_s});
    args.addOption({u"scope"_s, u"scope code of the accounts"_s, u"scope"_s, u"main"_s});
    args.addOption({u"out"_s, u"accounts file to write"_s, u"file"_s, u"accounts.txt"_s});
    args.process(app);

    QFile tokenFile(args.value(u"token-file"_s));
    if (!tokenFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "hubseed: cannot read the token file\n");
        return 1;
    }
    // Trimmed so a trailing newline in the token file does not end up inside the Authorization
    // header.
    const QByteArray token = tokenFile.readAll().trimmed();
    QFile out(args.value(u"out"_s));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "hubseed: cannot write %s\n", qPrintable(out.fileName()));
        return 1;
    }
    QTextStream lines(&out);
    const QString base = args.value(u"url"_s);
    const QString scope = args.value(u"scope"_s);
    const QString password = u"bench-pass"_s;
    // Every account shares one password and one request key, so the enciphered password is
    // computed once and reused for each sign-in.
    const QString cipher = DesEncryptHex(password, args.value(u"request-key"_s));
    IServerBusinessRef service = BindBusinessService(false, base + u"/Talvex/services/IServerBusiness"_s);
    const int count = args.value(u"count"_s).toInt();
    QElapsedTimer took;
    took.start();
    for (int i = 0; i < count; ++i) {
        // Ids are "bu" plus the index zero-padded to six digits, so index 42 becomes bu000042 and
        // reruns with the same count hit the same ids.
        const QString userId = u"bu%1"_s.arg(i, 6, 10, QChar(u'0'));
        // Any failure stops the run with exit status 1, leaving only the lines of the accounts
        // handled so far in the output file.
        if (!addAccount(base, token, userId, password, scope)) {
            std::fprintf(stderr, "hubseed: cannot add %s\n", qPrintable(userId));
            return 1;
        }
        const QString reply = service->logonAuthN(userId, cipher, u"127.0.0.1"_s);
        if (!reply.startsWith(u"000:"_s)) {
            std::fprintf(stderr, "hubseed: sign-in of %s answered %s\n", qPrintable(userId),
                         qPrintable(reply));
            return 1;
        }
        // The link key is field 5 of the ":"-separated reply; value() yields an empty string if
        // the reply has fewer fields.
        lines << userId << ' ' << reply.split(u':').value(5) << ' ' << scope << '\n';
    }
    std::printf("%d accounts signed in in %.1f s\n", count, static_cast<double>(took.elapsed()) / 1000.0);
    return 0;
}
