/*
 * Reads and writes single keys of GBK profile files by rescanning the raw lines on each call.
 * splitLines yields the lines and the file's line ending, and sectionName and keyValue classify
 * each decoded line. read and write track whether they are inside the wanted section, matching
 * names case-insensitively. write keeps every other line as read and replaces the whole file
 * through a save file.
 */
#include "iniFile.h"

#include "errors.h"
#include "gbk.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

namespace ini {
namespace {

// CRLF is chosen when the data holds any CRLF, is empty or has no line break, otherwise LF. For
// example "a=1\nb=2\n" gives LF and the lines "a=1" and "b=2", with the trailing empty piece
// dropped.
QList<QByteArray> splitLines(const QByteArray &data, QByteArray *eol)
{
    *eol = data.contains("\r\n") || data.isEmpty() || !data.contains('\n') ? QByteArray("\r\n")
                                                                           : QByteArray("\n");
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast(); // the file ended with a line break
    for (QByteArray &l : lines)
        if (l.endsWith('\r')) l.chop(1);
    return lines;
}

// "[name]" -> name (trimmed); empty optional when the line is not a section header.
bool sectionName(const QString &line, QString *name)
{
    // Text after the first "]" is ignored, and a missing "]" takes the rest of the line, so "[
    // Serv ] ;x" names "Serv".
    const QString t = line.trimmed();
    if (!t.startsWith(u'[')) return false;
    const qsizetype close = t.indexOf(u']');
    *name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return true;
}

bool keyValue(const QString &line, QString *key, QString *value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';')) return false;
    // Only the first "=" splits, so `host = "a=b"` gives key "host" and value a=b once the quotes
    // are removed.
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0) return false;
    *key = t.left(eq).trimmed();
    QString v = t.mid(eq + 1).trimmed();
    // A value wrapped in one pair of matching quotes reads without them.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    *value = v;
    return true;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString read(const QString &path, const QString &section, const QString &key, const QString &defaultValue)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return defaultValue;
    QByteArray eol;
    const QList<QByteArray> lines = splitLines(f.readAll(), &eol);
    // Every header resets the flag, so a section repeated later in the file is searched again and
    // the first matching key wins.
    bool inSection = false;
    for (const QByteArray &raw : lines) {
        const QString line = gbk::decode(raw);
        QString name, value;
        if (sectionName(line, &name)) {
            inSection = sameName(name, section);
        } else if (inSection && keyValue(line, &name, &value) && sameName(name, key)) {
            // A key that is present with an empty value returns empty, not the default. Longer
            // values are cut to kMaxValueBytes GBK bytes.
            return gbk::decode(gbk::cutBytes(gbk::encode(value), kMaxValueBytes));
        }
    }
    return defaultValue;
}

void write(const QString &path, const QString &section, const QString &key, const QString &value)
{
    QByteArray data;
    {
        QFile f(path);
        // A missing file starts empty with CRLF endings; an existing file that cannot be read is
        // refused rather than overwritten.
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly))
                throw SettingsWriteError(QStringLiteral("Unable to write to %1").arg(path));
            data = f.readAll();
        }
    }
    QByteArray eol;
    QList<QByteArray> lines = splitLines(data, &eol);
    const QByteArray entry = gbk::encode(key) + '=' + gbk::encode(value);

    qsizetype sectionAt = -1; // header line of the wanted section
    qsizetype lastKeyAt = -1; // last key line in it
    bool replaced = false;
    // Only the first occurrence of the section is edited, because the loop stops at the next
    // header.
    for (qsizetype i = 0; i < lines.size() && !replaced; ++i) {
        const QString line = gbk::decode(lines[i]);
        QString name, v;
        if (sectionName(line, &name)) {
            if (sectionAt >= 0) break; // past the wanted section
            // Starting lastKeyAt at the header puts a new key straight below it when the section
            // has no keys. Blank or comment lines after the last key stay after the new one.
            if (sameName(name, section)) sectionAt = lastKeyAt = i;
        } else if (sectionAt >= 0 && keyValue(line, &name, &v)) {
            lastKeyAt = i;
            if (sameName(name, key)) {
                lines[i] = entry;
                replaced = true;
            }
        }
    }
    if (!replaced) {
        if (sectionAt >= 0) {
            lines.insert(lastKeyAt + 1, entry);
        } else {
            lines.append('[' + gbk::encode(section) + ']');
            lines.append(entry);
        }
    }

    // Write beside and rename, so a failed write never leaves half a file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw SettingsWriteError(QStringLiteral("Unable to write to %1").arg(path));
    for (const QByteArray &l : lines) {
        out.write(l);
        out.write(eol);
    }
    if (!out.commit()) throw SettingsWriteError(QStringLiteral("Unable to write to %1").arg(path));
}

} // namespace ini
