#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QUrl>

namespace velora {

// Whether requests may go to `url`: https to any host, or plain http to this machine only.
bool isSecureOrLocal(const QUrl& url);

// Whether the account's credentials may go to `url`: https to any host, plain http only to a
// port of this machine while a socket of this user listens on it (the kernel's tables are read
// at each call), since every local user may listen on a free port. A refused port of this
// machine is said once on the console until it is the user's again.
bool mayCarryCredentials(const QUrl& url);

// Whether a listening TCP socket of `uid` takes connections to one of `addresses` at `port` and
// no other user's may, from the text of /proc/net/tcp and /proc/net/tcp6. Connections to an
// address go to the sockets bound to exactly it when there are any, else to those bound to
// their family's any-address.
bool isListenerOwnedBy(uint uid, const QList<QHostAddress>& addresses, quint16 port, const QByteArray& tcp,
                       const QByteArray& tcp6);

} // namespace velora
