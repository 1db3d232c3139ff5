#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QUrl>

namespace velora {

// Whether requests may go to `url`: https to any host, or plain http to this machine only.
bool isSecureOrLocal(const QUrl& url);

// Whether the account's credentials may go to `url`. A plain http port of this machine is open
// to every local user, so there they go only while a socket of this user listens on it (the
// kernel's tables are read at each call); every other address is left to isSecureOrLocal. A
// refusal is said once on the console until the port is the user's again.
bool mayCarryCredentials(const QUrl& url);

// Whether a listening TCP socket of `uid` takes connections to one of `addresses` at `port` and
// no other user's may, from the text of /proc/net/tcp and /proc/net/tcp6. A socket bound to its
// family's any-address takes them too.
bool isListenerOwnedBy(uint uid, const QList<QHostAddress>& addresses, quint16 port, const QByteArray& tcp,
                       const QByteArray& tcp6);

} // namespace velora
