#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>
#include <string>
#include <sys/types.h>

namespace velora::test {

// A listener of another user (nobody), in a child process of its own: only root can start one.
// It listens on 127.0.0.1, or on the address given: the IPv6 any-address takes IPv4 too. It
// hands back what each request carries and answers 200 with "[]": closing the connection, or
// keeping it alive and answering every request on it. It may let the port go and still answer
// on the connections it holds. It takes the given port, or a free one.
class ForeignListener {
public:
    static constexpr uid_t uid = 65534;
    static bool possible();

    explicit ForeignListener(bool keepsAlive = false, quint16 port = 0,
                             const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    ~ForeignListener();
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    // 0 when the child could not listen as that user.
    quint16 port() const { return port_; }
    // What the requests carried since the last call.
    QByteArray received();
    // The connections it has taken, requests or none.
    int connections();
    // Closes the listening socket, once nobody's process has done so; held connections stay.
    void stopListening();

private:
    pid_t child_ = -1;
    int heads_ = -1;
    int control_ = -1;
    int ready_ = -1;
    int accepts_ = -1;
    int connections_ = 0;
    quint16 port_ = 0;
};

// An IPv4 address of one of this machine's interfaces outside 127/8, as the kernel lists them;
// none when the machine has loopback alone. A listener on 0.0.0.0 takes connections to it.
std::optional<QHostAddress> addressOutsideLoopback();

// This computer's host name and where connections to it go, as the system resolves it here:
// Debian's /etc/hosts maps it to a loopback address, while a machine made without that file (as
// by debootstrap) may not resolve it at all.
struct HostName {
    // Where its connections arrive: at an IPv4 address of this machine when any it resolves to is
    // one (a listener on 0.0.0.0 takes those alone), else at an IPv6 one of it, else elsewhere.
    enum class Reach { unresolved, ipv4OfThisMachine, ipv6OfThisMachine, elsewhere };
    QString name;
    QList<QHostAddress> addresses;
    Reach reach = Reach::unresolved;

    // The name and what it resolves to, for the message of a row left out.
    std::string described() const;
};
HostName hostName();

// In a forked child of root: becomes the user ForeignListener's child is, or the other user `uid`,
// groups and all, so that the sockets it makes next are that user's; whether it did. System calls only.
bool becomeForeignUser(uid_t uid = ForeignListener::uid);

// The k-th of several other users, from 1: nobody, then the ids below it, which need no account
// for the kernel to tell their sockets apart.
constexpr uid_t otherUser(int k)
{
    return ForeignListener::uid - uid_t(k - 1);
}

// The line the program says, once, when it sends nothing to 127.0.0.1:`port` as no listener there is this
// user's, another user's or none.
QString loopbackRefusal(quint16 port);

// While it lives, the program's rules find no address for a name under the reserved domains
// example, test and invalid, at once, as a name server that answers says; other names go to the
// system's resolver. Tests name other computers so: where the name server does not answer, as
// on a machine whose route leads nowhere, the rules would count such a name as this computer.
class ReservedNamesAnswered {
public:
    ReservedNamesAnswered();
    ~ReservedNamesAnswered();
    ReservedNamesAnswered(const ReservedNamesAnswered&) = delete;
    ReservedNamesAnswered& operator=(const ReservedNamesAnswered&) = delete;
};

} // namespace velora::test
