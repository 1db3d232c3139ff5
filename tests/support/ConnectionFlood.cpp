#include "ConnectionFlood.h"

#include "ForeignListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velora::test {

namespace {

// Reports, one byte each: made and its opening sent, closed by the server, not made, and the child ready.
constexpr char kOpened = 'o';
constexpr char kClosed = 'c';
constexpr char kFailed = 'f';
constexpr char kReopensSpent = 'e';
constexpr char kReady = 'r';

// Connected, its opening sent, before the next is made: the server meets none that has not sent.
int opened(quint16 port, const QByteArray& opening, int receiveBuffer)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    // Before connecting: the window offered is set then.
    if (receiveBuffer > 0)
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(socket, opening.constData(), size_t(opening.size()), MSG_NOSIGNAL) != ssize_t(opening.size())) {
        ::close(socket);
        return -1;
    }
    ::fcntl(socket, F_SETFL, O_NONBLOCK);
    return socket;
}

// Runs in the forked child of a threaded process: system calls and the vector sized before the
// fork only.
[[noreturn]] void run(int reports, quint16 port, std::vector<pollfd>& watched, FloodClient client,
                      const QByteArray& opening, int reopens)
{
    // The parent's sockets stay with the parent alone: a copy kept here would hold open a
    // connection the server closes.
    rlimit descriptors{};
    const int most = ::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 ? int(descriptors.rlim_cur) : 1024;
    for (int descriptor = 3; descriptor < most; ++descriptor)
        if (descriptor != reports && descriptor != watched[0].fd)
            ::close(descriptor);
    // The sockets are made after the change of user: the kernel's table shows their maker.
    const bool asked = client.otherUser == 0 || becomeForeignUser(otherUser(client.otherUser));
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    (void)!::write(reports, asked ? &kReady : "x", 1);
    if (!asked)
        ::_exit(1);
    // One that reads nothing waits for the end of the connection alone.
    const short events = client.reads ? POLLIN : POLLRDHUP;
    // The parent's pipe first, then one slot a connection.
    for (std::size_t i = 1; i < watched.size(); ++i) {
        watched[i] = {opened(port, opening, client.receiveBuffer), events, 0};
        (void)!::write(reports, watched[i].fd < 0 ? &kFailed : &kOpened, 1);
    }
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        // The parent has gone.
        if (watched[0].revents)
            ::_exit(0);
        for (std::size_t i = 1; i < watched.size(); ++i) {
            pollfd& slot = watched[i];
            if (slot.fd < 0 || !slot.revents)
                continue;
            char bytes[4096];
            const ssize_t got = client.reads ? ::recv(slot.fd, bytes, sizeof bytes, 0) : 0;
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                ::close(slot.fd);
                slot.fd = -1;
                (void)!::write(reports, &kClosed, 1);
                // A connection the server resets at once may fail as it is made: made again.
                while (reopens > 0 && slot.fd < 0) {
                    slot.fd = opened(port, opening, client.receiveBuffer);
                    (void)!::write(reports, slot.fd < 0 ? &kFailed : &kOpened, 1);
                    if (--reopens == 0)
                        (void)!::write(reports, &kReopensSpent, 1);
                }
            }
        }
    }
}

} // namespace

ConnectionFlood::ConnectionFlood(quint16 port, int count, QByteArray opening, FloodClient client, int reopens)
    : reopening_(reopens > 0)
{
    int reports[2];
    int control[2];
    if (::pipe2(reports, O_CLOEXEC) != 0)
        return;
    if (::pipe2(control, O_CLOEXEC) != 0) {
        ::close(reports[0]);
        ::close(reports[1]);
        return;
    }
    std::vector<pollfd> watched(std::size_t(count) + 1, pollfd{-1, 0, 0});
    watched[0] = {control[0], POLLIN, 0};
    child_ = ::fork();
    if (child_ == 0) {
        ::close(reports[0]);
        ::close(control[1]);
        run(reports[1], port, watched, client, opening, reopens);
    }
    ::close(reports[1]);
    ::close(control[0]);
    reports_ = reports[0];
    control_ = control[1];
    char ready = 0;
    started_ = child_ > 0 && ::read(reports_, &ready, 1) == 1 && ready == kReady;
    ::fcntl(reports_, F_SETFL, O_NONBLOCK);
}

ConnectionFlood::~ConnectionFlood()
{
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    for (const int descriptor : {reports_, control_})
        if (descriptor >= 0)
            ::close(descriptor);
}

void ConnectionFlood::readReports()
{
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(reports_, buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == kOpened)
                ++open_;
            else if (buffer[i] == kClosed)
                ++closed_;
            else if (buffer[i] == kFailed)
                ++failed_;
            else if (buffer[i] == kReopensSpent)
                reopening_ = false;
        }
}

int ConnectionFlood::open()
{
    readReports();
    return open_ - closed_;
}

int ConnectionFlood::closed()
{
    readReports();
    return closed_ + failed_;
}

bool ConnectionFlood::reopening()
{
    readReports();
    return reopening_;
}

} // namespace velora::test
