#pragma once

#include "foundation/SocketOwner.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace velora::catalogue::detail {

// Takes every connection from the listening socket on threads that do nothing else, so that
// how long serving takes never leaves the system's queue full: each wake takes all that waits.
// A connection whose client side `lookup` (the kernel's, but for tests) names as made by `owner`
// is handed on to `admit` (on this thread; at most `inFlight` not yet taken, more being a runaway
// of the user's own, reset); any other is reset unread. Throws velora::Error, leaving no thread running,
// where the kernel cannot tell who made a connection (ClientSideLookup), the threads could not
// be stopped, or not all of them could be started.
class Doorkeeper {
public:
    Doorkeeper(int listening, uint owner, int inFlight, std::function<void(int)> admit,
               const SocketLookup& lookup = kernelSockets());
    ~Doorkeeper();
    Doorkeeper(const Doorkeeper&) = delete;
    Doorkeeper& operator=(const Doorkeeper&) = delete;

    // A handed connection was taken, or dropped.
    void taken() { --handed_; }

    // Whether the connection at `descriptor` is one `admit` would be handed.
    bool admits(int descriptor) const;

private:
    static sockaddr_storage boundTo(int listening);
    static ClientSideLookup lookupFor(const sockaddr_storage& local, uint owner, const SocketLookup& lookup);
    void run();
    // Wakes every thread started, waits for each to end and closes the stop event.
    void stopThreads();
    // One more handed, unless inFlight are already.
    bool reserve();

    // Whether the queue was emptied.
    bool acceptAll();

    const int listening_;
    const uint owner_;
    const int inFlight_;
    const std::function<void(int)> admit_;
    const sockaddr_storage local_;
    const ClientSideLookup clientSides_;
    const int stop_;
    std::atomic<int> handed_{0};
    std::atomic<bool> toldOthers_{false};
    std::vector<std::thread> threads_;
};

} // namespace velora::catalogue::detail
