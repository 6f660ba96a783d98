// talvex: the service's server and its operator commands.
#include "adminClient.h"
#include "demoSeed.h"
#include "log.h"
#include "settings.h"
#include "sqliteStore.h"
#include "talvexServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <sodium.h>

#include <csignal>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Both ends of the socket pair that carries signals into the event loop. Index 1 is written by the
// handler and index 0 is watched by a QSocketNotifier; -1 until installSignalHandlers succeeds.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // Only a one-byte write happens here, since write is async-signal-safe and logging or Qt calls
    // are not; the result is ignored because there is nothing useful a handler could do on
    // failure.
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// SIGINT/SIGTERM arrive through a socket pair so the event loop, not the
// signal handler, does the shutdown.
bool installSignalHandlers(QCoreApplication &app, TalvexServer &server)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return false;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    // The lambda holds references to app and server; server lives in serve() until app.exec()
    // returns, so the references stay valid while the loop runs.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, &server, notifier] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
        // Disabled after the first signal so a second SIGINT or SIGTERM cannot run stop() and
        // quit() again; the extra bytes are simply left unread.
        notifier->setEnabled(false);
        talvexlog::event(u"shutting down on signal"_s);
        server.stop();
        app.quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with EINTR
    // elsewhere in the program.
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGTERM, &sa, nullptr) == 0;
}

// --config first, then the flags over it.
bool loadSettings(const QStringList &args, ServerSettings *settings, QString *error)
{
    // Every --config in the list is loaded in order, in either "--config FILE" or "--config=FILE"
    // form; a later file is loaded over an earlier one.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--config" && i + 1 < args.size() && !settings->loadFile(args[i + 1], error))
            return false;
        // mid(9) drops the nine characters of "--config=", so "--config=/etc/t.ini" gives
        // "/etc/t.ini".
        if (args[i].startsWith(u"--config=") && !settings->loadFile(args[i].mid(9), error)) return false;
    }
    // applyFlags gets the whole list, so any flag overrides what the files set.
    return settings->applyFlags(args, error);
}

int fail(const QString &message)
{
    talvexlog::event(u"cannot start: "_s + message);
    return 1;
}

int serve(QCoreApplication &app, const QStringList &args)
{
    ServerSettings settings;
    QString error;
    if (!loadSettings(args, &settings, &error)) return fail(error);
    TalvexServer server(settings);
    if (!server.start(&error)) return fail(error);
    // Handlers go in only after the server has started; a signal before that still has its default
    // action.
    if (!installSignalHandlers(app, server)) return fail(u"cannot install the signal handlers"_s);
    return app.exec();
}

int demoSeedCommand(const QStringList &args)
{
    QStringList rest = args;
    // The flag is removed before settings are parsed, so applyFlags never sees it.
    bool passwordFromStdin = rest.removeAll(u"--password-stdin"_s) > 0;
    ServerSettings settings;
    QString error;
    if (!loadSettings(rest, &settings, &error)) return fail(error);
    try {
        SqliteStore store(settings.storePath);
        const demoSeed::Result r = [&] {
            if (!passwordFromStdin)
                return demoSeed::seed(store, *passwords::limitsByName(settings.pwhashLimits),
                                      settings.newAccountScope);
            // With --password-stdin the store is seeded as usual, then one line is read from
            // stdin, trimmed, hashed and written over the seeded account's hash. The printed
            // password is the one that came from stdin.
            std::string line;
            std::getline(std::cin, line);
            demoSeed::Result seeded = demoSeed::seed(store, *passwords::limitsByName(settings.pwhashLimits),
                                                     settings.newAccountScope);
            Account a = *store.findAccount(seeded.userId);
            seeded.password = QString::fromStdString(line).trimmed();
            a.passwordHash =
                passwords::hash(seeded.password, *passwords::limitsByName(settings.pwhashLimits));
            store.updateAccount(a);
            return seeded;
        }();
        QTextStream out(stdout);
        out << "demo store " << settings.storePath << " filled\n";
        out << "user id: " << r.userId << '\n' << "password: " << r.password << '\n';
    } catch (const std::exception &e) {
        std::cerr << "talvex demo-seed: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

int keygen(const QStringList &args)
{
    QString secretPath = u"./update-signing.key"_s, publicPath = u"./update-signing.pub"_s;
    // Flags are read as name/value pairs two at a time; an unknown name is skipped together with
    // the word after it, and a trailing lone word is ignored.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--secret")
            secretPath = args[i + 1];
        else if (args[i] == u"--public")
            publicPath = args[i + 1];
    }
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    const QByteArray pub = QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toBase64();
    QByteArray sec = QByteArray(reinterpret_cast<const char *>(sk), sizeof sk).toBase64();
    // The raw secret key is wiped as soon as its Base64 form exists; the Base64 copy is wiped
    // after it has been written.
    sodium_memzero(sk, sizeof sk);
    QFile s(secretPath), p(publicPath);
    // NewOnly makes the open fail if the secret file already exists, and the owner-only
    // permissions give mode 0600. The public file is simply truncated and rewritten.
    if (!s.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        s.write(sec + '\n') < 0 || !p.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        p.write(pub + '\n') < 0) {
        std::cerr
            << "talvex keygen: cannot write the key files (an existing secret key is never overwritten)\n";
        return 1;
    }
    sodium_memzero(sec.data(), size_t(sec.size()));
    QTextStream(stdout) << "Ed25519 update-signing key written to " << secretPath << " (0600); public key "
                        << pub << " in " << publicPath << '\n';
    return 0;
}

QString usage()
{
    return u"usage:\n"
           "  talvex serve [--config FILE] [flags]   run the server\n"
           "  talvex admin <command> ...             operator commands (talvex admin help)\n"
           "  talvex demo-seed --store FILE [--password-stdin]  fill an empty store with demo data\n"
           "  talvex keygen [--secret FILE] [--public FILE]     make an update-signing key pair\n"
           "serve flags (also keys of the [talvex] section of the INI file):\n"_s +
           ServerSettings::help();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"talvex"_s);
    // libsodium must be initialised before keygen or any password hashing runs.
    if (sodium_init() < 0) {
        std::cerr << "talvex: libsodium could not be initialised\n";
        return 1;
    }
    const QStringList args = app.arguments().mid(1);
    // value(0) yields an empty string when no arguments are given, which falls through to the
    // usage text on stderr with exit code 2.
    const QString command = args.value(0);
    const QStringList rest = args.mid(1);
    if (command == u"serve") return serve(app, rest);
    if (command == u"admin") return adminCli::run(rest);
    if (command == u"demo-seed") return demoSeedCommand(rest);
    if (command == u"keygen") return keygen(rest);
    if (command == u"help" || command == u"--help" || command == u"-h") {
        QTextStream(stdout) << usage();
        return 0;
    }
    QTextStream(stderr) << usage();
    return 2;
}
