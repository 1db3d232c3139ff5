#pragma once

#include "SocketOwner.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QAbstractSocket;

namespace velora {

// Whether requests may go to `url`: https to any host, or plain http to this machine only.
bool isSecureOrLocal(const QUrl& url);

// Whether a connection to `address` stays on this machine: a loopback address, an address of
// one of its interfaces (v4, v6 or v4-mapped), or an any-address, which reaches loopback. Every
// local user may listen on a free port of it. The one meaning of "this computer" for every rule
// here; the interfaces are asked at each call, as addresses come and go.
bool isAddressOfThisMachine(const QHostAddress& address);

// Whether `address` lies inside the network of one of this machine's interfaces other than
// loopback (its address and prefix): another host beside this one, or this one.
bool isAddressOfThisNetwork(const QHostAddress& address);

// This machine's addresses as the two checks above read them, at one moment.
struct ThisMachine {
    // Every address of its interfaces, and the addresses with prefixes of those but loopback.
    QList<QHostAddress> addresses;
    QList<QNetworkAddressEntry> networks;
    // Addresses that tests have stand for another computer (setAddressesOfAnotherHost).
    QList<QHostAddress> anotherHost;

    static ThisMachine now();
    // isAddressOfThisMachine and isAddressOfThisNetwork, of these addresses.
    bool holds(const QHostAddress& address) const;
    bool networkHolds(const QHostAddress& address) const;
};

// The account and tutorial pages' site: the one service of this computer or its network the
// gate lets their engine reach.
struct PagesSite {
    QString host;
    quint16 port = 0;
};

// Whether the gate lets the pages' engine connect `address`, which it asked for as `host`:`port`;
// `listener` is who takes connections at `address`:`port`. On this computer, only the site's
// port, asked by the site's name or with a site of this computer named without a lookup, and
// only while this user listens there; on the network of one of its interfaces, only the site's
// own host and port; any other host as it is.
bool gateAllows(const QHostAddress& address, const QString& host, quint16 port, const PagesSite& site,
                ListenerOwner listener, const ThisMachine& machine);

// Scheme, host and port of `url`, as the console lines name a service.
QString originOf(const QUrl& url);

// Whether `host` is an address literal or a localhost name: the rules here and the web engine
// take its address without asking a resolver.
bool isResolvedWithoutLookup(const QString& host);

// Whether `url` is plain http to a name of this computer: an address of it, the localhost
// names, or a name the system resolves to one of its addresses (see listenerOwnerAt). Every
// plain-http request is checked on its connection in any case; this tells what to watch.
bool isPlainHttpToThisComputer(const QUrl& url);

// Whether the account's credentials may go to `url`: https to any host, plain http only to a
// port of this machine while a socket of this user listens on it (the kernel is asked at each
// call), since every local user may listen on a free port. A refused port of this machine is
// said once on the console, and said again only after it has been the user's for a minute: a
// port that keeps changing hands is said once.
bool mayCarryCredentials(const QUrl& url);

// Who takes connections at the port of `url` on this computer. The rule above applies to plain
// http to this computer only; for anything else the answer is `elsewhere`. A host is this
// computer when it names an address of this machine: an address literal, localhost and every
// name under it (as the web engine resolves them itself, without asking), and any other name
// the system's resolver answers with an address of this machine. The resolver is asked off the
// calling thread and waited for briefly, so a slow name server does not hold the window; its
// answers are kept a minute. A name it has not answered by then counts as this computer with
// none of its ports this user's, so nothing passes unjudged. Says nothing on the console: it
// tells a refusal's reason, the rules above say it. Asks the kernel for the port's listeners
// alone, so it is cheap however many sockets the machine has.
ListenerOwner listenerOwnerAt(const QUrl& url);

// Posted on the default notification center, on the refusing thread, each time the rules here
// refuse an address; its "origin" is the address's origin. Lets what counts a service as
// reachable look again only when a call was refused, not on a timer.
extern const QString endpointRefusedNotification;

// Whether anything may go to `url`: anywhere but a plain-http (or web-socket) port of this
// computer whose listener is not this user's. Refusals are said like those of mayCarryCredentials.
bool mayReach(const QUrl& url);
// The same, with the listener at `url` already asked.
bool judgeListener(const QUrl& url, ListenerOwner owner);

// Whether a request may go over `connection`, opened for the plain-http `url`, before anything
// is sent on it. Judged on the connection made, whatever name the URL gave: when its peer is an
// address of this machine, only when the kernel names this user as the owner of its server side
// (the socket the bytes reach, where a listener checked a moment earlier may since have changed
// hands; one exact lookup of the connection, not a read of the whole tables); when it is another
// host, only when the request carries no credentials. Refusals are said like those of
// mayCarryCredentials: a port whose connections are refused stays refused, said once, until a
// connection is allowed there again, whatever a look at its listener says meanwhile. A connection
// whose server side no process holds any more (closed or reset by it), or that has ended, is
// `closed`, and nothing is said.
enum class ConnectionUse { allowed, refused, closed };
ConnectionUse mayUseConnection(const QAbstractSocket& connection, const QUrl& url, bool carriesCredentials);

// Tests stand for another computer with an address of this one: while set, `addresses` are not
// this machine's to the rules here. An empty list puts the machine's own view back. The checks
// read it without a lock, so each list given is kept until the program ends.
void setAddressesOfAnotherHost(QList<QHostAddress> addresses);

// Tests give the time by which a refusal is said again (see mayCarryCredentials); an empty function
// puts the steady clock back.
void setRefusalClock(std::function<std::chrono::steady_clock::time_point()> now);

// Tests answer names in place of the system's resolver, on its thread; an empty function puts the
// system back. Answers already kept are dropped either way.
void setNameResolver(std::function<QList<QHostAddress>(const QString& name)> resolve);

} // namespace velora
