#pragma once

#include <QStringList>

// `talvex admin <noun> <verb> ...`: turns the words into a call of the
// operator API and prints the answer. Returns the process exit code.
namespace adminCli {

int run(const QStringList &args);
QString usage();

} // namespace adminCli
