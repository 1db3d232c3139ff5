/*
 * Accepts connections on several threads and keeps only those whose client socket the kernel lists
 * as the owner's. Each thread polls the listening socket together with a stop event and empties
 * the queue when woken. A connection that passes the rules takes a place in a shared atomic count
 * and its descriptor is handed on; the others are reset. Places come back through taken(), and the
 * destructor signals the event and joins the threads.
 */
#include "Doorkeeper.h"

#include "ConnectionReset.h"
#include "Console.h"
#include "Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace velora {

// Members are initialised in the order declared, so lookupFor() can throw only before the event's
// descriptor exists, and none leaks.
Doorkeeper::Doorkeeper(int listening, Rules rules, std::function<void(int)> admit, const SocketLookup& lookup)
    : listening_(listening), rules_(std::move(rules)), admit_(std::move(admit)), local_(boundTo(listening)),
      clientSides_(lookupFor(local_, rules_.owner, lookup)), stop_(::eventfd(0, EFD_CLOEXEC))
{
    if (stop_ < 0)
        throw Error(QStringLiteral("cannot make the event that stops the threads accepting connections: %1")
                        .arg(QString::fromLocal8Bit(strerror(errno))));
    // As many as the processors, so that a flood of another user's processes on each of them
    // does not leave the queue to fill: two at least, eight at most.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2U, 8U);
    try {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] { run(); });
    } catch (const std::system_error& error) {
        // Those started are stopped and waited for: the constructor unwinds over no running thread.
        stopThreads();
        // Joined threads stay in the vector, so its size still tells how many started: a failure
        // at the third of eight reads 2 of 8.
        throw Error(QStringLiteral("cannot start the threads accepting connections: %1 (%2 of %3 started)")
                        .arg(QString::fromLocal8Bit(error.what()))
                        .arg(threads_.size())
                        .arg(count));
    }
}

sockaddr_storage Doorkeeper::boundTo(int listening)
{
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&local), &size);
    return local;
}

ClientSideLookup Doorkeeper::lookupFor(const sockaddr_storage& local, uint owner, const SocketLookup& lookup)
{
    // No connection exists yet, so the listening end stands for both; only the local half is used.
    const std::optional<AcceptedEnds> ends = AcceptedEnds::of(local, local);
    if (!ends)
        throw Error(QStringLiteral("the listening socket is not a TCP socket"));
    return ClientSideLookup(ends->local, ends->localPort, owner, lookup);
}

Doorkeeper::~Doorkeeper()
{
    stopThreads();
}

void Doorkeeper::stopThreads()
{
    const quint64 one = 1;
    // No thread reads the event, so its counter stays above zero and one write wakes them all.
    if (::write(stop_, &one, sizeof one) != ssize_t(sizeof one))
        console(QStringLiteral("cannot stop the thread accepting connections"));
    for (std::thread& thread : threads_)
        thread.join();
    ::close(stop_);
}

void Doorkeeper::run()
{
    for (;;) {
        pollfd wake[2] = {{listening_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(wake, 2, -1) < 0 && errno != EINTR)
            return;
        if (wake[1].revents != 0)
            return;
        // Waiting connections keep the listening socket readable, so the pause polls the stop
        // event alone; polling both would return at once and spin.
        if (wake[0].revents != 0 && !acceptAll())
            // Out of descriptors or memory: what waits stays in the system's queue a moment.
            if (::poll(&wake[1], 1, 100) > 0)
                return;
    }
}

std::optional<KernelSocket> Doorkeeper::heldClientSide(const AcceptedEnds& ends) const
{
    std::optional<KernelSocket> client = clientSides_.clientSideOf(ends);
    return client && client->held ? client : std::nullopt;
}

bool Doorkeeper::isOwners(const KernelSocket& clientSide) const
{
    return clientSide.owner == rules_.owner && (!rules_.alsoRequired || rules_.alsoRequired(clientSide));
}

bool Doorkeeper::acceptAll()
{
    for (;;) {
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        // The listening socket must be non-blocking: several threads may wake for one connection,
        // and the losers must get EAGAIN, not wait here where the stop event cannot reach them.
        const int descriptor =
            ::accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        const std::optional<AcceptedEnds> ends = AcceptedEnds::of(local_, peer);
        const std::optional<KernelSocket> client = ends ? heldClientSide(*ends) : std::nullopt;
        if (client && client->owner != rules_.owner && !rules_.othersLine.isEmpty() && !toldOthers_.exchange(true))
            console(rules_.othersLine.arg(client->owner).arg(rules_.owner));
        // reserve() comes last because it counts: a connection turned away by the other tests must
        // not use up a place.
        if (!client || !isOwners(*client) || !reserve()) {
            resetDescriptor(descriptor);
            continue;
        }
        admit_(descriptor);
    }
}

bool Doorkeeper::reserve()
{
    // The threads take places at once: the count is read and raised as one step.
    int handed = handed_.load();
    // A failed exchange reloads `handed`, so the limit is tested again. With inFlight 2 and 1
    // handed, two threads may both read 1; one stores 2, the other then sees 2 and is refused.
    do {
        if (handed >= rules_.inFlight)
            return false;
    } while (!handed_.compare_exchange_weak(handed, handed + 1));
    return true;
}

bool Doorkeeper::admits(int descriptor) const
{
    const std::optional<AcceptedEnds> ends = AcceptedEnds::ofDescriptor(descriptor);
    const std::optional<KernelSocket> client = ends ? heldClientSide(*ends) : std::nullopt;
    return client && isOwners(*client);
}

} // namespace velora
