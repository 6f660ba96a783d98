/*
 * Shared helpers of the load generator: option parsing, fatal exit, a monotonic clock, reading a
 * process's resident memory, building a worker's account list, and a blocking HTTP POST for
 * publishing. Runner and workers parse the same argument form, so the runner hands each worker its
 * slice of accounts through --first and --count.
 */
#include "loadUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

Options parseOptions(int argc, char **argv)
{
    Options opt;
    if (argc > 1) opt.mode = argv[1];
    // Arguments after the mode are read as key/value pairs; a trailing key without a value is
    // ignored, and numeric values go through atoi/atol, so a non-number reads as 0.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char *v = argv[i + 1];
        if (key == "--port")
            opt.port = std::atoi(v);
        else if (key == "--links")
            opt.links = std::atol(v);
        else if (key == "--workers")
            opt.workers = std::max(1, std::atoi(v));
        else if (key == "--sources")
            opt.sources = std::max(1, std::atoi(v));
        else if (key == "--publishes")
            opt.publishes = std::atoi(v);
        else if (key == "--server-pid")
            opt.serverPid = std::atoi(v);
        else if (key == "--accounts")
            opt.accounts = v;
        else if (key == "--publish-url")
            opt.publishUrl = v;
        else if (key == "--header")
            opt.headers.push_back(v);
        else if (key == "--body")
            opt.body = v;
        else if (key == "--first")
            opt.first = std::atol(v);
        else if (key == "--count")
            opt.count = std::atol(v);
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            std::exit(2);
        }
    }
    return opt;
}

void die(const char *what, bool withErrno)
{
    if (withErrno)
        std::fprintf(stderr, "hubload: %s: %s\n", what, std::strerror(errno));
    else
        std::fprintf(stderr, "hubload: %s\n", what);
    std::exit(1);
}

long long nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

long residentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line like "VmRSS:   52340 kB" gives 52340: atol skips the spaces after the label and
        // stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    die("no VmRSS for the server pid", false);
}

std::vector<Account> loadAccounts(const Options &opt)
{
    std::vector<Account> accounts;
    if (opt.accounts.empty()) {
        // Without a file the accounts are made up from the global index, e.g. first 10 gives
        // bench10 with key10 and scope "S".
        for (long i = opt.first; i < opt.first + opt.count; ++i)
            accounts.push_back({"bench" + std::to_string(i), "key" + std::to_string(i), "S"});
        return accounts;
    }
    std::ifstream in(opt.accounts);
    std::string line;
    // Lines before first are skipped and reading stops after first + count lines; with first 2 and
    // count 3 the lines at 0-based positions 2, 3 and 4 are used. A line without a scope field
    // leaves scope empty.
    for (long i = 0; std::getline(in, line) && i < opt.first + opt.count; ++i) {
        if (i < opt.first) continue;
        std::istringstream fields(line);
        Account a;
        fields >> a.userId >> a.key >> a.scope;
        accounts.push_back(a);
    }
    if (static_cast<long>(accounts.size()) != opt.count) die("the accounts file has too few lines", false);
    return accounts;
}

namespace {

std::string replaceNumber(std::string text, int number)
{
    // Every "%n" is replaced, e.g. body {"call":%n} with number 3 gives {"call":3}; the inserted
    // digits contain no "%n", so the loop ends.
    for (size_t at; (at = text.find("%n")) != std::string::npos;)
        text.replace(at, 2, std::to_string(number));
    return text;
}

} // namespace

// The host part goes to inet_pton, so it must be a dotted IPv4 address; no name lookup happens,
// and the port is 80 when the URL gives none.
void httpPost(const Options &opt, int number)
{
    // http://host:port/path
    const std::string url = opt.publishUrl;
    const size_t hostAt = url.find("://");
    const size_t pathAt = url.find('/', hostAt + 3);
    const std::string hostPort = url.substr(hostAt + 3, pathAt - hostAt - 3);
    const size_t colon = hostPort.find(':');
    const std::string host = hostPort.substr(0, colon);
    const int port = colon == std::string::npos ? 80 : std::atoi(hostPort.c_str() + colon + 1);
    const std::string body = replaceNumber(opt.body, number);
    std::string request =
        "POST " + replaceNumber(url.substr(pathAt), number) + " HTTP/1.1\r\nHost: " + hostPort +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n";
    for (const std::string &h : opt.headers)
        request += h + "\r\n";
    request += "\r\n" + body;

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) die("publish connect");
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        die("publish write");
    // Read the head and as much body as it announces (the server may keep the connection).
    std::string answer;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        answer.append(chunk, static_cast<size_t>(n));
        const size_t headEnd = answer.find("\r\n\r\n");
        if (headEnd == std::string::npos) continue;
        size_t length = 0;
        // Searching without the first letter matches both "Content-Length:" and "content-Length:";
        // the 14 skips that text to reach the number.
        const size_t cl = answer.find("ontent-Length:");
        if (cl != std::string::npos && cl < headEnd)
            length = std::strtoul(answer.c_str() + cl + 14, nullptr, 10);
        // A response without Content-Length ends reading as soon as its head is complete.
        if (answer.size() >= headEnd + 4 + length) break;
    }
    close(fd);
    // In "HTTP/1.1 204 No Content" index 9 is the first status digit, so any 2xx passes; otherwise
    // the status line is printed and the process ends.
    if (answer.size() < 12 || answer[9] != '2')
        die(("publish refused: " + answer.substr(0, answer.find('\r'))).c_str(), false);
}
