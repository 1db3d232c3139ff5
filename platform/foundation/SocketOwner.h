#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <functional>
#include <optional>
#include <vector>

class QAbstractSocket;
struct sockaddr_storage;

namespace velora {

// Who holds a TCP socket of this machine, as the kernel tells: its socket-diagnostics interface
// (netlink) for one exact lookup, its text tables (/proc/net/tcp and tcp6) where that interface
// cannot answer. What the program's connection check and the catalogue service's door both ask.

// Who takes connections at a port: a listener of `uid`, of another user, or none. `elsewhere` is
// for what does not reach this computer at all, which the rules judging a URL tell.
enum class ListenerOwner { elsewhere, thisUser, anotherUser, nobody };

// Who holds the server side of a connection on this machine. `gone` when no process holds it:
// not listed, or closed (waiting out its time, or let go by its process).
enum class ServerSide { thisUser, anotherUser, gone };

// One TCP socket as the kernel lists it.
struct KernelSocket {
    QHostAddress local;
    quint16 localPort = 0;
    QHostAddress remote;
    quint16 remotePort = 0;
    int state = 0;
    uint owner = 0;
    // Whether a process holds it (the kernel names its inode): not one its process let go, nor one
    // waiting in its listener's queue to be taken.
    bool held = true;
    // The bytes its process has read from it, where the kernel was asked for its TCP figures.
    std::optional<quint64> read;
    // The kernel's number for it, which names it among a process's open files; 0 when none holds it.
    quint64 inode = 0;
};

// The four numbers of a connection this process accepted, as seen from its side.
struct AcceptedEnds {
    QHostAddress local;
    quint16 localPort = 0;
    QHostAddress peer;
    quint16 peerPort = 0;

    static AcceptedEnds of(const QAbstractSocket& accepted);
    // As accept and the listener tell them; none for an address of another family.
    static std::optional<AcceptedEnds> of(const sockaddr_storage& local, const sockaddr_storage& peer);
    // Of a descriptor not yet handed to a socket object; none where the system cannot tell.
    static std::optional<AcceptedEnds> ofDescriptor(int descriptor);
};

// Where the kernel's sockets are read from. The kernel's own (see kernelSockets) by default; a
// test stands in for it to give the answers a kernel may give.
class SocketLookup {
public:
    enum class Answer { done, notFound, unavailable };

    virtual ~SocketLookup() = default;

    // The end of a connection at `local` whose other end is at `remote`, found by its four numbers
    // through the socket-diagnostics interface and taken when `matches` holds: `notFound` when
    // there is none (the interface also says so where its TCP part is missing), `unavailable` when
    // it cannot answer.
    virtual Answer socketAt(const QHostAddress& local, quint16 localPort, const QHostAddress& remote,
                            quint16 remotePort, const std::function<bool(const KernelSocket&)>& matches,
                            std::optional<KernelSocket>& found) const = 0;
    // Every TCP socket of the machine, from its text tables: slow with many sockets. None where
    // they cannot be read.
    virtual std::optional<std::vector<KernelSocket>> tables() const = 0;
};

// The kernel, or the tables a test gave (setSocketTablesSource), which stand for a kernel without
// the socket-diagnostics interface. Usable on any thread: each thread asks over a netlink socket
// of its own, kept for it.
const SocketLookup& kernelSockets();

// Who made the connections a listener of this process accepts: the kernel lists both ends of a
// connection on this machine, each with its maker. Its socket-diagnostics interface is asked where
// it lists TCP sockets, its tables where it does not: an interface without its TCP part answers
// "not found" for every socket, which must not be taken for a client side that is gone. Which of
// the two is found once, by looking for the listener itself.
class ClientSideLookup {
public:
    // Throws velora::Error naming what could not be read where neither lists the listener at
    // `address`:`port` as `owner`'s.
    ClientSideLookup(const QHostAddress& address, quint16 port, uint owner, const SocketLookup& lookup = kernelSockets());

    // The user that made the client side of `accepted`. None where the kernel lists no client
    // side, or one no process holds, as when the client has closed it. One exact lookup where the
    // interface answers; the tables are read only where it cannot, not where it finds nothing, so
    // that a flood of clients that leave at once does not have each accept read them.
    std::optional<uint> ownerOf(const AcceptedEnds& accepted) const;
    // The client side of `accepted` itself, held or not, where the kernel lists it.
    std::optional<KernelSocket> clientSideOf(const AcceptedEnds& accepted) const;

private:
    const SocketLookup& lookup_;
    bool diagnostics_ = false;
};

// The bytes the process at the client side of `accepted` has read from the connection so far, as
// the kernel counts them (those received less those still waiting in its buffer): it moves with
// every read, also while the window the client offers stays shut. None where the kernel's
// socket-diagnostics interface lists no client side, or is missing (`asked` false then, as also
// while tests give the tables, which count no reads).
struct ClientSideRead {
    std::optional<quint64> read;
    bool asked = false;
};
ClientSideRead clientSideRead(const QAbstractSocket& accepted);

// Who takes connections to one of `addresses` at `port`: asks the kernel for the port's
// listeners alone, so it is cheap however many sockets the machine has.
ListenerOwner listenerOwner(uint uid, const QList<QHostAddress>& addresses, quint16 port);

// Who holds the server side of the TCP connection from `client` to `server`: the kernel lists both
// ends of a connection on this machine, the server's with the owner of the listener that took it,
// also while the handshake is still under way. One exact lookup of the connection.
ServerSide connectionServerSide(uint uid, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                                quint16 serverPort);

// The same readings from the text of /proc/net/tcp and /proc/net/tcp6. Connections to an address
// go to the sockets bound to exactly it when there are any, else to those bound to their family's
// any-address.
bool isListenerOwnedBy(uint uid, const QList<QHostAddress>& addresses, quint16 port, const QByteArray& tcp,
                       const QByteArray& tcp6);
// Telling a port nobody listens on from one another user's socket may take.
ListenerOwner listenerOwner(uint uid, const QList<QHostAddress>& addresses, quint16 port, const QByteArray& tcp,
                            const QByteArray& tcp6);
ServerSide connectionServerSide(uint uid, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                                quint16 serverPort, const QByteArray& tcp, const QByteArray& tcp6);

// The text of /proc/net/tcp and /proc/net/tcp6.
struct SocketTables {
    QByteArray tcp;
    QByteArray tcp6;
};

// Where the lookups here read the kernel's sockets from: tests give tables of their own, and an
// empty function puts the kernel back. The kernel is asked through its socket-diagnostics
// interface, and its tables are read only where that interface is missing.
void setSocketTablesSource(std::function<SocketTables()> source);

} // namespace velora
