/*
 * Fills the short accept queue of a loopback socket with one connection of its own, the filler, so
 * that further attempts get no answer. open() then drains the queue through a notifier on Qt's
 * event loop.
 */
#include "UnansweringListener.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velora::test {

namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

UnansweringListener::UnansweringListener()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // A queue of none takes one connection, then drops every further one.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    // Binding to port 0 let the kernel choose; getsockname() has written its choice into the
    // address.
    port_ = ntohs(address.sin_port);
    // This connect completes though nobody accepts: the kernel finishes the handshake and queues
    // the connection.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address = loopback(port_);
    if (filler >= 0 && ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        filler_ = filler;
    else if (filler >= 0)
        ::close(filler);
}

UnansweringListener::~UnansweringListener()
{
    // The notifier goes before the descriptor it watches is closed.
    taking_.reset();
    if (filler_ >= 0)
        ::close(filler_);
    if (listener_ >= 0)
        ::close(listener_);
}

void UnansweringListener::open()
{
    if (listener_ < 0 || taking_)
        return;
    // Taken and closed as they come: a connection is made, then ends.
    const auto take = [listener = listener_] {
        // The listener is non-blocking, so an empty queue ends the loop instead of holding it.
        for (int taken; (taken = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            ::close(taken);
    };
    taking_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    QObject::connect(taking_.get(), &QSocketNotifier::activated, taking_.get(), take);
    // The filler already waits in the queue; taking it now makes room before the event loop next
    // runs.
    take();
}

} // namespace velora::test
