// Writes the settings files of an installation: conf/server.ini,
// conf/version.ini, conf/myconf.ini (vendor values enciphered under the
// stored-value key) and the installation keys file.
// Usage: orvane-mkconf <output folder> name=value...
#include "Encrypt.h"
#include "errors.h"
#include "iniFile.h"
#include "installKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>

#include <cstdio>

namespace {

// Splits each argument at its first '=', so pt2=a=b gives pt2 with the value a=b. Arguments with
// no '=' or an empty name are skipped, and a later duplicate replaces an earlier one.
QMap<QString, QString> parseArgs(const QStringList &args)
{
    QMap<QString, QString> values;
    for (const QString &a : args) {
        const qsizetype eq = a.indexOf(u'=');
        if (eq > 0) values.insert(a.left(eq), a.mid(eq + 1));
    }
    return values;
}

void writeConf(const QDir &out, const QMap<QString, QString> &v)
{
    // The three key values come from storedvalue, fallback and request; main has already made sure
    // none of them is empty.
    const InstallKeys keys{v.value(QStringLiteral("storedvalue")), v.value(QStringLiteral("fallback")),
                           v.value(QStringLiteral("request"))};
    // Old files are removed first, so each run writes its settings from nothing.
    for (const char *file : {"keys.ini", "server.ini", "version.ini", "myconf.ini"})
        QFile::remove(out.filePath(QStringLiteral("conf/") + QString::fromLatin1(file)));
    keys.save(out.filePath(QStringLiteral("conf/keys.ini")));

    const QString server = out.filePath(QStringLiteral("conf/server.ini"));
    // Keys not given on the command line are written with empty values.
    for (const char *k : {"sid", "pt", "pt2"})
        ini::write(server, QStringLiteral("serv"), QString::fromLatin1(k), v.value(QString::fromLatin1(k)));

    const QString version = out.filePath(QStringLiteral("conf/version.ini"));
    for (const char *k : {"major", "minor", "release", "build", "prod"})
        ini::write(version, QStringLiteral("version"), QString::fromLatin1(k),
                   v.value(QString::fromLatin1(k)));

    const QString myconf = out.filePath(QStringLiteral("conf/myconf.ini"));
    // pname is the only myconf value written in plain text.
    ini::write(myconf, QStringLiteral("myconf"), QStringLiteral("pname"), v.value(QStringLiteral("pname")));
    for (const char *k : {"home", "tel", "salecode", "videourl", "productid"}) {
        const QString key = QString::fromLatin1(k);
        // The remaining vendor values are enciphered with the stored-value key and the fallback
        // key saved above.
        ini::write(myconf, QStringLiteral("myconf"), key,
                   EncodeStoredValue(v.value(key), keys.storedValueKey, keys.fallbackKey));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: orvane-mkconf <output folder> name=value...\n");
        return 2;
    }
    // The first argument is the output folder; the rest are name=value pairs.
    const QDir out(args.takeFirst());
    const QMap<QString, QString> values = parseArgs(args);
    // A missing key value ends the run with exit code 2 before anything is written.
    for (const char *required : {"storedvalue", "fallback", "request"}) {
        if (values.value(QString::fromLatin1(required)).isEmpty()) {
            std::fprintf(stderr, "orvane-mkconf: %s= is required\n", required);
            return 2;
        }
    }
    // Settings errors raised while writing are reported, and the run ends with exit code 1.
    try {
        out.mkpath(QStringLiteral("conf"));
        writeConf(out, values);
    } catch (const AppError &e) {
        std::fprintf(stderr, "orvane-mkconf: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
