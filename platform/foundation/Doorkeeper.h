#pragma once

#include "SocketOwner.h"

#include <QString>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace velora {

// Takes every connection from a listening socket on threads that do nothing else, so that how
// long serving takes never leaves the system's queue full: each wake takes all that waits. A
// connection whose client side `lookup` (the kernel's, but for tests) names as made by `owner`,
// and held by a process, is handed on to `admit` (on this thread; at most `inFlight` not yet
// taken, more being a runaway of the user's own, reset); any other is reset unread, on the
// kernel's word alone. Throws velora::Error, leaving no thread running, where the kernel cannot
// tell who made a connection (ClientSideLookup), the threads could not be stopped, or not all of
// them could be started.
class Doorkeeper {
public:
    struct Rules {
        uint owner = 0;
        int inFlight = 0;
        // Asked only of a connection of `owner`'s: what its client side must also be. None asks nothing.
        std::function<bool(const KernelSocket& clientSide)> alsoRequired;
        // Said once, at the first connection of another user, with that user's id and the owner's
        // for %1 and %2; empty says nothing.
        QString othersLine;
    };

    Doorkeeper(int listening, Rules rules, std::function<void(int)> admit, const SocketLookup& lookup = kernelSockets());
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
    // The client side of `ends` where a process holds it, as the kernel lists it.
    std::optional<KernelSocket> heldClientSide(const AcceptedEnds& ends) const;
    // Whether a held client side is the owner's, as the rules want it.
    bool isOwners(const KernelSocket& clientSide) const;

    // Whether the queue was emptied.
    bool acceptAll();

    const int listening_;
    const Rules rules_;
    const std::function<void(int)> admit_;
    const sockaddr_storage local_;
    const ClientSideLookup clientSides_;
    const int stop_;
    std::atomic<int> handed_{0};
    std::atomic<bool> toldOthers_{false};
    std::vector<std::thread> threads_;
};

} // namespace velora
