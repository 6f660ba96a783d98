/*
 * Writes timestamped event lines to stderr and makes outside text safe to log. Both functions are
 * independent; printable output is meant to go into event. Each event is flushed at once, so lines
 * appear even if the process dies.
 */
#include "log.h"

#include <QDateTime>

#include <cstdio>

namespace talvexlog {

void event(const QString &text)
{
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() +
                            " talvex: " + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

QString printable(const QString &text, qsizetype maxChars)
{
    QString out;
    const QString cut = text.left(maxChars);
    for (const QChar c : cut) {
        // Backslash is escaped too, so a literal "\x0a" in the input cannot pass for an escaped
        // newline. Example: "a\nb" becomes "a\x0ab". Escapes can make the result longer than
        // maxChars.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'\\')
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (text.size() > maxChars) out += QStringLiteral("...");
    return out;
}

} // namespace talvexlog
