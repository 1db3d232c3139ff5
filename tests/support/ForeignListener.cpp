#include "ForeignListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velora::test {

namespace {

// Runs in the forked child of a threaded process: system calls only, no allocation.
[[noreturn]] void serve(int ready, int heads)
{
    quint16 port = 0;
    int listener = -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The socket is made after the change of user: the kernel's table shows its maker.
    if (::setgroups(0, nullptr) == 0 && ::setgid(ForeignListener::uid) == 0 && ::setuid(ForeignListener::uid) == 0 &&
        (listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) >= 0 &&
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 8) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // Set after the change of user, which clears it; the child goes with the test.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    (void)!::write(ready, &port, sizeof port);
    ::close(ready);
    if (port == 0)
        ::_exit(1);
    static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                 "Connection: close\r\n\r\n[]";
    for (;;) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        char head[16384];
        size_t size = 0;
        while (size < sizeof head) {
            const ssize_t got = ::read(connection, head + size, sizeof head - size);
            if (got <= 0)
                break;
            size += size_t(got);
            if (::memmem(head, size, "\r\n\r\n", 4))
                break;
        }
        (void)!::write(heads, head, size);
        (void)!::write(connection, answer, sizeof answer - 1);
        ::close(connection);
    }
}

} // namespace

bool ForeignListener::possible()
{
    return ::geteuid() == 0;
}

ForeignListener::ForeignListener()
{
    int ready[2];
    int heads[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(heads, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    child_ = ::fork();
    if (child_ == 0) {
        ::close(ready[0]);
        ::close(heads[0]);
        serve(ready[1], heads[1]);
    }
    ::close(ready[1]);
    ::close(heads[1]);
    heads_ = heads[0];
    ::fcntl(heads_, F_SETFL, O_NONBLOCK);
    if (child_ > 0 && ::read(ready[0], &port_, sizeof port_) != sizeof port_)
        port_ = 0;
    ::close(ready[0]);
}

ForeignListener::~ForeignListener()
{
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (heads_ >= 0)
        ::close(heads_);
}

QByteArray ForeignListener::received()
{
    QByteArray text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(heads_, buffer, sizeof buffer)) > 0)
        text.append(buffer, got);
    return text;
}

} // namespace velora::test
