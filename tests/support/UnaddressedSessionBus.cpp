/*
 * Listens on a socket named "bus" in a temporary folder, then points XDG_RUNTIME_DIR there and
 * removes the bus address. A thread accepts, counts and closes each connection until the
 * destructor shuts the socket down.
 */
#include "UnaddressedSessionBus.h"

#include <QFile>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velora::test {

UnaddressedSessionBus::UnaddressedSessionBus()
    : savedAddress_(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
    , savedRuntimeDir_(qgetenv("XDG_RUNTIME_DIR"))
{
    const QByteArray path = QFile::encodeName(dir_.filePath(QStringLiteral("bus")));
    // Zeroed, and filled to one byte less than its size, so the path stays terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0)
        qFatal("UnaddressedSessionBus: cannot listen on %s", path.constData());
    thread_ = std::thread([this] {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            // The destructor's shutdown() makes accept() fail, which ends the thread.
            if (client < 0)
                return;
            ++dials_;
            ::close(client);
        }
    });
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
}

UnaddressedSessionBus::~UnaddressedSessionBus()
{
    ::shutdown(listener_, SHUT_RDWR);
    // Joined before the close, so the thread cannot call accept() on a descriptor number given out
    // anew.
    thread_.join();
    ::close(listener_);
    if (!savedAddress_.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_);
    if (savedRuntimeDir_.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntimeDir_);
}

} // namespace velora::test
