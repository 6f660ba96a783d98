// hubload: load generator for the robot-link hub.
//
//   hubload run --links N --workers W --port P --publish-url URL [--header "K: V"]... [--body TEXT]
//               [--publishes K] [--server-pid PID] [--sources S] [--accounts FILE]
//   hubload worker --port P --first I --count C [--sources S] [--accounts FILE]
//
// "run" starts W worker processes (each process may hold only so many open
// files), waits until all N links are signed on, reads the server's resident
// memory, then publishes K calls through the HTTP URL one after another and
// reports how long it took until every link had each of them. Workers bind
// 127.0.0.2 ... 127.0.0.(S+1) as source addresses so local ports do not run out.
// Timestamps are CLOCK_MONOTONIC, shared by all processes of the machine.
#include "loadUtil.h"
#include "loadWorker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Worker
{
    pid_t pid = -1;
    int out = -1; // its stdout
    int in = -1;  // its stdin; closing it ends the worker
    std::string buffer;
};

Worker spawnWorker(const Options &opt, long first, long count)
{
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) die("pipe");
    const pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        std::vector<std::string> args{"hubload",   "worker",
                                      "--port",    std::to_string(opt.port),
                                      "--first",   std::to_string(first),
                                      "--count",   std::to_string(count),
                                      "--sources", std::to_string(opt.sources)};
        if (!opt.accounts.empty()) args.insert(args.end(), {"--accounts", opt.accounts});
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    return {pid, fromChild[0], toChild[1], {}};
}

// Reads worker output until every worker has produced a line starting with prefix.
std::vector<std::string> collect(std::vector<Worker> &workers, const std::string &prefix, int timeoutMs)
{
    std::vector<std::string> lines(workers.size());
    size_t done = 0;
    const long long deadline = nowNs() + timeoutMs * 1000000LL;
    while (done < workers.size()) {
        std::vector<pollfd> fds;
        for (Worker &w : workers)
            fds.push_back({w.out, POLLIN, 0});
        const int left = static_cast<int>((deadline - nowNs()) / 1000000);
        if (left <= 0 || poll(fds.data(), fds.size(), left) <= 0)
            die(("timed out waiting for " + prefix).c_str(), false);
        for (size_t i = 0; i < workers.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char chunk[65536];
            const ssize_t n = read(workers[i].out, chunk, sizeof chunk);
            if (n <= 0) die("a worker ended early", false);
            workers[i].buffer.append(chunk, static_cast<size_t>(n));
            size_t eol;
            while ((eol = workers[i].buffer.find('\n')) != std::string::npos) {
                std::string line = workers[i].buffer.substr(0, eol);
                workers[i].buffer.erase(0, eol + 1);
                if (line.rfind("error", 0) == 0) die(line.c_str(), false);
                if (line.rfind(prefix, 0) == 0 && lines[i].empty()) {
                    lines[i] = line;
                    ++done;
                }
            }
        }
    }
    return lines;
}

double ms(long long ns)
{
    return static_cast<double>(ns) / 1e6;
}

long long median(std::vector<long long> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

int run(const Options &opt)
{
    const long before = opt.serverPid > 0 ? residentKb(opt.serverPid) : 0;
    std::vector<Worker> workers;
    const long per = (opt.links + opt.workers - 1) / opt.workers;
    const long long start = nowNs();
    for (long first = 0; first < opt.links; first += per)
        workers.push_back(spawnWorker(opt, first, std::min(per, opt.links - first)));
    collect(workers, "ready", 600000);
    std::printf("links: %ld signed on in %.0f ms by %zu workers\n", opt.links, ms(nowNs() - start),
                workers.size());
    if (opt.serverPid > 0) {
        usleep(1000000); // let the server settle after the sign-on burst
        const long after = residentKb(opt.serverPid);
        std::printf("server resident memory: %ld kB idle before, %ld kB with the links: %.1f KiB per link\n",
                    before, after, static_cast<double>(after - before) / static_cast<double>(opt.links));
    }
    std::vector<long long> everyLink, medians;
    for (int k = 0; k < opt.publishes; ++k) {
        const long long t0 = nowNs();
        httpPost(opt, k + 1);
        std::vector<long long> times;
        for (const std::string &line : collect(workers, "got " + std::to_string(k) + ' ', 120000)) {
            const char *p = line.c_str() + 4;
            std::strtol(p, const_cast<char **>(&p), 10); // publish number
            while (*p) {
                char *end;
                const long long t = std::strtoll(p, &end, 10);
                if (end == p) break;
                times.push_back(t - t0);
                p = end;
            }
        }
        const long long worst = *std::max_element(times.begin(), times.end());
        const long long med = median(times);
        std::printf("publish %d: every link had it after %.1f ms (median link %.1f ms, %zu links)\n", k + 1,
                    ms(worst), ms(med), times.size());
        std::fflush(stdout);
        everyLink.push_back(worst);
        medians.push_back(med);
        usleep(300000);
    }
    if (!everyLink.empty())
        std::printf("time until every link had the call over %d publishes: median %.1f ms, worst %.1f ms; "
                    "median single link %.1f ms\n",
                    opt.publishes, ms(median(everyLink)),
                    ms(*std::max_element(everyLink.begin(), everyLink.end())), ms(median(medians)));
    for (Worker &w : workers)
        close(w.in);
    for (Worker &w : workers)
        waitpid(w.pid, nullptr, 0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const Options opt = parseOptions(argc, argv);
    if (opt.mode == "worker") return runWorker(opt);
    if (opt.mode == "run") return run(opt);
    std::fprintf(stderr, "usage: hubload run|worker ... (see the source head)\n");
    return 2;
}
