/*
 * Takes connections from one listening socket on a pool of threads that poll it together with a
 * shared stop event. Each accepted connection is looked up by its two ends; if it belongs to the
 * owner and a place below the in-flight limit is free, it goes to the callback on the accepting
 * thread, otherwise it is reset. A place taken here is given back through taken(), so a receiver
 * that left that out would in time have every newcomer reset.
 */
#include "Doorkeeper.h"

#include "ConnectionReset.h"

#include "foundation/Console.h"
#include "foundation/Error.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace velora::catalogue::detail {

// Members are set in the order the header declares them: local_ has to stay before clientSides_,
// which is made from it.
Doorkeeper::Doorkeeper(int listening, uint owner, int inFlight, std::function<void(int)> admit,
                       const SocketLookup& lookup)
    : listening_(listening), owner_(owner), inFlight_(inFlight), admit_(std::move(admit)), local_(boundTo(listening)),
      clientSides_(lookupFor(local_, owner, lookup)), stop_(::eventfd(0, EFD_CLOEXEC))
{
    if (stop_ < 0)
        throw Error(QStringLiteral("cannot make the event that stops the threads accepting connections: %1")
                        .arg(QString::fromLocal8Bit(strerror(errno))));
    // As many as the processors, so that a flood of another user's processes on each of them
    // does not leave the queue to fill: two at least, eight at most.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2U, 8U);
    // The processor count may come back as 0 where it is unknown, and the clamp makes that 2; 4
    // processors give 4 threads, 64 give 8.
    try {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] { run(); });
    } catch (const std::system_error& error) {
        // Those started are stopped and waited for: the constructor unwinds over no running thread.
        stopThreads();
        // Joining leaves the threads in the vector, so its size still tells how many were started.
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
    // A listener has no peer, so its own address stands in for both ends; only the local one is
    // used.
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
    // No thread reads the event back, so this one write keeps it readable and wakes every poll,
    // later ones included.
    const quint64 one = 1;
    if (::write(stop_, &one, sizeof one) != ssize_t(sizeof one))
        console(QStringLiteral("cannot stop the thread accepting connections"));
    // The event is closed after the joins: its number could otherwise be reused while a thread
    // still polls it.
    for (std::thread& thread : threads_)
        thread.join();
    ::close(stop_);
}

void Doorkeeper::run()
{
    for (;;) {
        pollfd wake[2] = {{listening_, POLLIN, 0}, {stop_, POLLIN, 0}};
        // After EINTR both revents are still 0, so the loop simply polls again.
        if (::poll(wake, 2, -1) < 0 && errno != EINTR)
            return;
        if (wake[1].revents != 0)
            return;
        // The pause polls the stop event alone: the listener, still readable, would make the loop
        // spin.
        if (wake[0].revents != 0 && !acceptAll())
            // Out of descriptors or memory: what waits stays in the system's queue a moment.
            if (::poll(&wake[1], 1, 100) > 0)
                return;
    }
}

bool Doorkeeper::acceptAll()
{
    // The listening socket has to be non-blocking. Several threads may wake for one connection,
    // and those that come too late must get EAGAIN instead of waiting here, where the stop event
    // is not seen.
    for (;;) {
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        const int descriptor =
            ::accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        const std::optional<AcceptedEnds> ends = AcceptedEnds::of(local_, peer);
        const std::optional<uint> owner = ends ? clientSides_.ownerOf(*ends) : std::nullopt;
        // An owner that cannot be told compares unequal too, so that connection is reset as well,
        // without the message.
        if (owner != owner_) {
            if (owner && !toldOthers_.exchange(true)) {
                console(QStringLiteral("a connection of user %1 was closed unread: this service answers user %2 "
                                       "only, and closes every other user's connection so, said this once")
                            .arg(*owner)
                            .arg(owner_));
            }
            resetDescriptor(descriptor);
            continue;
        }
        if (!reserve()) {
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
    // A failed exchange reloads the count, so the limit is tested again. With a limit of 2 and a
    // count of 1, two threads may both read 1; one raises it to 2, the other then sees 2 and gets
    // no place.
    do {
        if (handed >= inFlight_)
            return false;
    } while (!handed_.compare_exchange_weak(handed, handed + 1));
    return true;
}

bool Doorkeeper::admits(int descriptor) const
{
    const std::optional<AcceptedEnds> ends = AcceptedEnds::ofDescriptor(descriptor);
    return ends && clientSides_.ownerOf(*ends) == owner_;
}

} // namespace velora::catalogue::detail
