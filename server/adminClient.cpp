/*
 * Turns a command line such as "user set-level alice 2" into one JSON POST to the server's
 * operator API and prints the answer. run sorts bare words from flags. It keeps --url,
 * --token-file and --config for the Target, and turns every other flag into a body member through
 * jsonKey. It then matches the first two words against the verbs table and adds the positionals to
 * the body by name. call sends the body with the bearer token, blocks on a local event loop and
 * prints the reply through printResult. usage reads the same table, so the help text and the
 * accepted commands come from one list.
 */
#include "adminClient.h"

#include "settings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextStream>

#include <iostream>
#include <string>

using namespace Qt::StringLiterals;

namespace adminCli {
namespace {

// One command: its two typed words, the API path it posts to, the body member names its positional
// arguments fill in order, and an option hint used only in help and usage messages.
struct CliVerb
{
    QString words; // "user add"
    QString api;   // "user/add"
    QStringList positionals;
    QString options; // for the help text
};

// Built once as a function-local static. Every entry has exactly two words, which run relies on
// when it compares only the first two typed words.
const QList<CliVerb> &verbs()
{
    static const QList<CliVerb> table = {
        {u"user add"_s,
         u"user/add"_s,
         {u"userId"_s},
         u"[--nickname N] [--level 0|1|2] [--rights DIGITS] [--scope S] [--qq Q] [--mobile M] [--disabled] "
         "[--password-stdin]"_s},
        {u"user enable"_s, u"user/enable"_s, {u"userId"_s}, {}},
        {u"user disable"_s, u"user/disable"_s, {u"userId"_s}, {}},
        {u"user set-level"_s, u"user/set-level"_s, {u"userId"_s, u"level"_s}, {}},
        {u"user set-rights"_s, u"user/set-rights"_s, {u"userId"_s, u"rights"_s}, {}},
        {u"user set-scope"_s, u"user/set-scope"_s, {u"userId"_s, u"scope"_s}, {}},
        {u"user set-chat"_s, u"user/set-chat"_s, {u"userId"_s, u"chat"_s}, u"(chat: allow or deny)"_s},
        {u"user set-password"_s, u"user/set-password"_s, {u"userId"_s}, u"[--password-stdin]"_s},
        {u"call open"_s,
         u"call/open"_s,
         {},
         u"--kind K --direction buy|sell --open P [--stop P] [--win P] [--reason R] [--scope S|*] "
         "[--min-level 0|1|2]"_s},
        {u"call close"_s, u"call/close"_s, {u"id"_s}, u"--point P"_s},
        {u"notice publish"_s,
         u"notice/publish"_s,
         {},
         u"--content C [--title T] [--scope S|*] [--min-level 0|1|2]"_s},
        {u"robot message"_s,
         u"robot/message"_s,
         {},
         u"--text T [--user-id U]  (without --user-id: everyone linked)"_s},
        {u"robot signout"_s, u"robot/signout"_s, {u"userId"_s}, u"[--message M]"_s},
        {u"robot status"_s, u"robot/status"_s, {}, {}},
        {u"chat say"_s, u"chat/admin"_s, {}, u"--text T [--sender-id ID] [--nickname N]"_s},
        {u"chat kick"_s, u"chat/kick"_s, {u"userId"_s}, {}},
        {u"list users"_s, u"user/list"_s, {}, {}},
        {u"list calls"_s, u"call/list"_s, {}, {}},
        {u"list notices"_s, u"notice/list"_s, {}, {}},
    };
    return table;
}

// "--min-level" -> "minLevel"
QString jsonKey(const QString &flag)
{
    QString out;
    bool upper = false;
    // Each dash is dropped and capitalises the next character. run strips the two leading dashes
    // first, so "user-id" becomes "userId".
    for (const QChar c : flag) {
        if (c == u'-') {
            upper = true;
            continue;
        }
        out += upper ? c.toUpper() : c;
        upper = false;
    }
    return out;
}

QString cell(const QJsonValue &v)
{
    // Missing or null values become "-" and booleans become "yes" or "no". Numbers use up to 15
    // significant digits, so 3 prints as "3". Arrays and objects have no string form and print
    // empty.
    if (v.isNull() || v.isUndefined()) return u"-"_s;
    if (v.isBool()) return v.toBool() ? u"yes"_s : u"no"_s;
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

void printItems(const QString &api, const QJsonArray &items, QTextStream &out)
{
    // Any path other than user/list and call/list gets the notice columns. A member absent from an
    // item prints as "-".
    QStringList cols;
    if (api == u"user/list")
        cols = {u"userId"_s, u"enabled"_s,    u"level"_s,   u"rights"_s,
                u"scope"_s,  u"chatDenied"_s, u"nickname"_s};
    else if (api == u"call/list")
        cols = {u"id"_s,         u"status"_s,     u"open_time"_s,   u"kind"_s,  u"tx_cd"_s,
                u"open_point"_s, u"close_time"_s, u"close_point"_s, u"scope"_s, u"minLevel"_s};
    else
        cols = {u"id"_s, u"noticeDate"_s, u"scope"_s, u"minLevel"_s, u"title"_s};
    out << cols.join(u'\t') << '\n';
    for (const QJsonValue &item : items) {
        QStringList row;
        for (const QString &c : cols)
            row << cell(item.toObject().value(c));
        out << row.join(u'\t') << '\n';
    }
}

void printResult(const QString &api, const QJsonObject &o, QTextStream &out)
{
    if (o.contains(u"items"_s)) {
        printItems(api, o.value(u"items"_s).toArray(), out);
        return;
    }
    // ok is skipped and one level of nesting is flattened with a dot.
    // {"ok":true,"user":{"userId":"a","level":"1"}} prints "user.level: 1" and then "user.userId:
    // a", in the object's sorted key order.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() == u"ok") continue;
        if (it.value().isObject()) {
            const QJsonObject inner = it.value().toObject();
            for (auto in = inner.begin(); in != inner.end(); ++in)
                out << it.key() << '.' << in.key() << ": " << cell(in.value()) << '\n';
        } else {
            out << it.key() << ": " << cell(it.value()) << '\n';
        }
    }
}

// url stays empty until run fills in the default. tokenFile is replaced by --config or
// --token-file, whichever comes later on the command line.
struct Target
{
    QString url;
    QString tokenFile = u"./admin.token"_s;
};

// Exit code 2 when the token cannot be read or no JSON object comes back, 1 when the server
// answers with ok false, and 0 after printing the result.
int call(const Target &target, const QString &api, const QJsonObject &body)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString token, error;
    if (!readAdminToken(target.tokenFile, &token, &error)) {
        err << "talvex admin: " << error << '\n';
        return 2;
    }
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(target.url + u"/Talvex/admin/"_s + api));
    // With no argument this applies Qt's default transfer timeout, so a silent server ends the
    // wait below with an error.
    req.setTransferTimeout();
    req.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = nam.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The local loop makes the post blocking. finished fires on success, failure and timeout
    // alike.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    // A body that is not a JSON object, such as an empty one after a connection error, is reported
    // with the transport's error string.
    if (!doc.isObject()) {
        err << "talvex admin: no answer from " << target.url << ": " << reply->errorString() << '\n';
        return 2;
    }
    const QJsonObject o = doc.object();
    if (!o.value(u"ok"_s).toBool()) {
        err << "talvex admin: refused: " << o.value(u"error"_s).toString() << '\n';
        return 1;
    }
    printResult(api, o, out);
    return 0;
}

} // namespace

QString usage()
{
    QString text =
        u"usage: talvex admin [--url http://HOST:PORT] [--token-file FILE] [--config FILE] <command>\n"
        "commands:\n"_s;
    for (const CliVerb &v : verbs()) {
        QString line = u"  "_s + v.words;
        for (const QString &p : v.positionals)
            line += u" <"_s + p + u'>';
        if (!v.options.isEmpty()) line += u' ' + v.options;
        text += line + u'\n';
    }
    text +=
        u"Without --password-stdin, user add and set-password make a random password and print it once.\n"
        "The URL and token file default to the server's settings (--config) or http://127.0.0.1:8080 and\n"
        "./admin.token.\n"_s;
    return text;
}

// Flags may appear anywhere; only the order of the bare words counts. "user set-level alice 2"
// posts {"userId":"alice","level":"2"} to URL/Talvex/admin/user/set-level.
int run(const QStringList &args)
{
    QTextStream err(stderr);
    ServerSettings settings;
    Target target;
    QStringList words;
    QJsonObject body;
    QString error;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (!a.startsWith(u"--")) {
            words << a;
            continue;
        }
        const QString flag = a.mid(2);
        // These two flags take no value, so they are checked before the needs-a-value test. Every
        // other flag consumes the next argument.
        if (flag == u"disabled") {
            body.insert(u"enabled"_s, false);
        } else if (flag == u"password-stdin") {
            // Only the first line of standard input is read, with carriage returns removed.
            std::string line;
            std::getline(std::cin, line);
            body.insert(u"password"_s, QString::fromStdString(line).remove(u'\r'));
        } else if (i + 1 >= args.size()) {
            err << "talvex admin: " << a << " needs a value\n";
            return 2;
        } else if (flag == u"config") {
            if (!settings.loadFile(args[++i], &error)) {
                err << "talvex admin: " << error << '\n';
                return 2;
            }
            // Loading a config also resets the token file, which overrides an earlier --token-file
            // but not a later one.
            target.tokenFile = settings.adminTokenFile;
        } else if (flag == u"url") {
            target.url = args[++i];
        } else if (flag == u"token-file") {
            target.tokenFile = args[++i];
        } else {
            // Values stay text, so --level 2 sends "2"; the server's str accepts text as well as
            // numbers.
            body.insert(jsonKey(flag), args[++i]);
        }
    }
    if (target.url.isEmpty()) target.url = u"http://%1:%2"_s.arg(settings.listen).arg(settings.httpPort);
    if (words.isEmpty()) {
        err << usage();
        return 2;
    }
    if (words.first() == u"help") {
        QTextStream(stdout) << usage();
        return 0;
    }
    for (const CliVerb &v : verbs()) {
        const QStringList vw = v.words.split(u' ');
        // mid(0, 2) yields at most two words, so "user" alone matches nothing and ends in the
        // unknown-command message.
        if (words.mid(0, 2) != vw) continue;
        const QStringList rest = words.mid(2);
        if (rest.size() != v.positionals.size()) {
            err << "talvex admin: usage: " << v.words << ' ' << v.positionals.join(u' ') << ' ' << v.options
                << '\n';
            return 2;
        }
        // Positionals are inserted after the flags, so they overwrite a flag with the same key,
        // such as --user-id on robot signout.
        for (qsizetype i = 0; i < rest.size(); ++i)
            body.insert(v.positionals[i], rest[i]);
        return call(target, v.api, body);
    }
    err << "talvex admin: unknown command \"" << words.join(u' ') << "\"\n" << usage();
    return 2;
}

} // namespace adminCli
