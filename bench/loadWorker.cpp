/*
 * A worker process opens one TCP link per account to the hub on loopback, signs each on, and
 * timestamps every broadcast it receives. One epoll loop drives all links; index i ties together
 * m_accounts[i], m_links[i] and the epoll data of that link's socket. Lines on stdout are its only
 * report to the runner, and EOF on stdin ends it.
 */
#include "loadWorker.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// m_inFlight only falls when a sign-on is acknowledged, so a link that connects but never gets
// "rebot:ok:" keeps its slot.
constexpr int kInFlight = 200;                    // connects and sign-ons under way at once
constexpr long long kHeartbeatNs = 60000000000LL; // well inside the hub's silence limit

struct Link
{
    int fd = -1;
    bool connected = false;
    bool signedOn = false;
    int received = 0;
    std::string in;
};

class Generator
{
public:
    explicit Generator(const Options &opt) : m_opt(opt), m_accounts(loadAccounts(opt)) {}
    int run();

private:
    void openNext();
    void onEvent(size_t index, uint32_t events);
    void onLine(size_t index, const std::string &line);
    void sendAll(const char *text);
    void fail(size_t index, const std::string &why);

    const Options &m_opt;
    std::vector<Account> m_accounts;
    std::vector<Link> m_links;
    // Row k is created, sized to the number of links and zero-filled, when the first link receives
    // its k-th broadcast.
    std::vector<std::vector<long long>> m_times; // per publish, per link
    std::vector<long> m_arrived;                 // per publish
    int m_epoll = -1;
    size_t m_opened = 0;
    long m_signedOn = 0;
    int m_inFlight = 0;
};

void Generator::openNext()
{
    const size_t i = m_opened++;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) die("socket");
    const int one = 1;
    // Defers choosing the local port from bind to connect, so binding with port 0 does not use up
    // a port per socket.
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr =
        htonl(0x7f000002u + static_cast<uint32_t>((m_opt.first + static_cast<long>(i)) % m_opt.sources));
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) die("bind source address");
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(m_opt.port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0 && errno != EINPROGRESS)
        die("connect");
    m_links[i].fd = fd;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT;
    ev.data.u64 = i;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
    ++m_inFlight;
}

void Generator::fail(size_t index, const std::string &why)
{
    // The line starts with "error", which the runner treats as fatal for the whole run.
    std::printf("error link %s: %s\n", m_accounts[index].userId.c_str(), why.c_str());
    std::fflush(stdout);
    std::exit(1);
}

void Generator::onEvent(size_t index, uint32_t events)
{
    Link &link = m_links[index];
    if (!link.connected && (events & EPOLLOUT)) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(link.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) fail(index, std::string("connect: ") + std::strerror(err));
        link.connected = true;
        const Account &a = m_accounts[index];
        const std::string line = "rebot:" + a.key + "|" + a.userId + "|" + a.scope + "\r\n";
        if (write(link.fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            fail(index, "sign-on write");
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = index;
        // Writable interest is dropped after the sign-on line, since a level-triggered EPOLLOUT
        // would otherwise report on every wait.
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, link.fd, &ev);
    }
    if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
    char chunk[4096];
    ssize_t n;
    while ((n = read(link.fd, chunk, sizeof chunk)) > 0)
        link.in.append(chunk, static_cast<size_t>(n));
    // Reading stops at EAGAIN; a zero read means the server closed the link, and any other error
    // is fatal too.
    if (n == 0 || (n < 0 && errno != EAGAIN)) fail(index, "closed by the server");
    size_t eol;
    while ((eol = link.in.find("\r\n")) != std::string::npos) {
        const std::string line = link.in.substr(0, eol);
        link.in.erase(0, eol + 2);
        onLine(index, line);
    }
}

void Generator::onLine(size_t index, const std::string &line)
{
    Link &link = m_links[index];
    if (line.rfind("rebot:ok:", 0) == 0 && !link.signedOn) {
        link.signedOn = true;
        --m_inFlight;
        if (++m_signedOn == m_opt.count) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    } else if (line.rfind("broadcast:", 0) == 0) {
        // A link's own broadcast count picks the slot, so the k-th broadcast each link receives is
        // counted as the k-th publish.
        const size_t k = static_cast<size_t>(link.received++);
        if (m_times.size() <= k) {
            m_times.emplace_back(m_links.size(), 0);
            m_arrived.push_back(0);
        }
        m_times[k][index] = nowNs();
        // The "got" line is printed once, when the count-th link records publish k; times are
        // listed in link order.
        if (++m_arrived[k] == m_opt.count) {
            std::string out = "got " + std::to_string(k);
            for (long long t : m_times[k])
                out += ' ' + std::to_string(t);
            out += '\n';
            fwrite(out.data(), 1, out.size(), stdout);
            std::fflush(stdout);
        }
    } else if (line.rfind("kickuserid", 0) == 0 || !link.signedOn) {
        fail(index, "refused: " + line);
    }
}

void Generator::sendAll(const char *text)
{
    for (Link &link : m_links) {
        // A full send buffer skips that link's heartbeat; any other write error ends the worker.
        if (link.signedOn && write(link.fd, text, std::strlen(text)) < 0 && errno != EAGAIN) die("heartbeat");
    }
}

int Generator::run()
{
    m_links.resize(m_accounts.size());
    m_epoll = epoll_create1(0);
    fcntl(0, F_SETFL, O_NONBLOCK);
    epoll_event stdinEv{};
    stdinEv.events = EPOLLIN;
    stdinEv.data.u64 = UINT64_MAX;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, 0, &stdinEv);
    long long nextBeat = nowNs() + kHeartbeatNs;
    std::vector<epoll_event> events(1024);
    for (;;) {
        while (m_opened < m_links.size() && m_inFlight < kInFlight)
            openNext();
        const int n = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), 1000);
        for (int e = 0; e < n; ++e) {
            if (events[e].data.u64 == UINT64_MAX) {
                char c;
                // A zero read is EOF from the runner closing the pipe; other bytes or EAGAIN are
                // ignored.
                if (read(0, &c, 1) == 0) return 0; // the runner is done
                continue;
            }
            onEvent(events[e].data.u64, events[e].events);
        }
        if (nowNs() > nextBeat) {
            sendAll("hbr\r\n");
            nextBeat = nowNs() + kHeartbeatNs;
        }
    }
}

} // namespace

int runWorker(const Options &opt)
{
    Generator generator(opt);
    return generator.run();
}
