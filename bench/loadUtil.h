#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

struct Options
{
    std::string mode;
    int port = 1235;
    long links = 1000;
    int workers = 1;
    int sources = 4;
    int publishes = 5;
    pid_t serverPid = 0;
    std::string accounts; // lines "userId linkKey [scope]"; without it: bench<i> / key<i>
    std::string publishUrl;
    std::vector<std::string> headers;
    std::string body; // "%n" becomes the publish number
    long first = 0;
    long count = 0;
};

struct Account
{
    std::string userId, key, scope;
};

Options parseOptions(int argc, char **argv);
[[noreturn]] void die(const char *what, bool withErrno = true);
long long nowNs();
long residentKb(pid_t pid);
// The accounts [first, first + count) of the accounts file, or made-up ones.
std::vector<Account> loadAccounts(const Options &opt);
// Blocking POST of the publish request; dies unless the answer is 2xx.
void httpPost(const Options &opt, int number);
