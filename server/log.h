#pragma once

#include <QString>

// One line per event on stderr, with a UTC time stamp. Text that came from
// outside is made printable first so a crafted value cannot forge log lines.
namespace talvexlog {

void event(const QString &text);
// Control characters and line breaks become \xNN; long values are cut.
QString printable(const QString &text, qsizetype maxChars = 80);

} // namespace talvexlog
