#include "EndpointPolicy.h"

#include "ConsoleLatch.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>
#include <unistd.h>

namespace velora {

namespace {

bool isLocalhost(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

// "0100007F:2116" or the 32-digit IPv6 form: the kernel prints the address as 32-bit words in
// the machine's byte order, the port as a number.
bool parseEndpoint(const QByteArray& text, QHostAddress& address, quint16& port)
{
    const qsizetype colon = text.indexOf(':');
    const QByteArray hex = text.left(colon);
    if (colon < 0 || (hex.size() != 8 && hex.size() != 32))
        return false;
    quint8 bytes[16];
    for (qsizetype word = 0; word < hex.size() / 8; ++word) {
        bool ok = false;
        const quint32 value = hex.mid(word * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        std::memcpy(bytes + word * 4, &value, 4);
    }
    bool ok = false;
    port = quint16(text.mid(colon + 1).toUInt(&ok, 16));
    if (!ok)
        return false;
    address = hex.size() == 8 ? QHostAddress(qFromBigEndian<quint32>(bytes)) : QHostAddress(bytes);
    return true;
}

// Whether a socket bound to `bound` takes connections to `target`.
bool takes(const QHostAddress& bound, const QHostAddress& target)
{
    if (bound.isEqual(target, QHostAddress::ConvertV4MappedToIPv4))
        return true;
    if (bound == QHostAddress(QHostAddress::AnyIPv6))
        return true; // dual-stack unless the socket is IPv6-only, which the table does not say
    return bound.isEqual(QHostAddress(QHostAddress::AnyIPv4), QHostAddress::ConvertV4MappedToIPv4) &&
           target.protocol() == QAbstractSocket::IPv4Protocol;
}

QByteArray readKernelTable(const char* path)
{
    QFile file{QString::fromLatin1(path)};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The addresses `url`'s host names; none when it is not a loopback address of this machine.
QList<QHostAddress> loopbackAddresses(const QUrl& url)
{
    if (isLocalhost(url.host()))
        return {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    const QHostAddress address(url.host());
    if (address.isLoopback())
        return {address};
    return {};
}

} // namespace

bool isSecureOrLocal(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    const bool loopback = isLocalhost(host) || QHostAddress(host).isLoopback();
    return url.scheme() == QLatin1String("http") && loopback;
}

bool isListenerOwnedBy(uint uid, const QList<QHostAddress>& addresses, quint16 port, const QByteArray& tcp,
                       const QByteArray& tcp6)
{
    struct Listener {
        QHostAddress bound;
        uint owner = 0;
    };
    std::vector<Listener> listeners;
    for (const QByteArray* table : {&tcp, &tcp6}) {
        // Columns: slot, local address, remote address, state, queues, timer, retransmits, uid.
        for (const QByteArray& line : table->split('\n')) {
            const QList<QByteArray> columns = line.simplified().split(' ');
            Listener listener;
            quint16 boundPort = 0;
            bool numeric = false;
            if (columns.size() < 8 || columns[3] != "0A" || !parseEndpoint(columns[1], listener.bound, boundPort) ||
                boundPort != port)
                continue;
            listener.owner = columns[7].toUInt(&numeric);
            if (numeric)
                listeners.push_back(listener);
        }
    }
    // The kernel hands a connection to a socket bound to its exact address before one bound to
    // an any-address, which the tables do not say is IPv6-only or not.
    bool owned = false;
    for (const QHostAddress& target : addresses) {
        const auto exact = [&](const Listener& listener) {
            return listener.bound.isEqual(target, QHostAddress::ConvertV4MappedToIPv4);
        };
        const bool exactOnes = std::any_of(listeners.begin(), listeners.end(), exact);
        for (const Listener& listener : listeners) {
            if (exactOnes ? !exact(listener) : !takes(listener.bound, target))
                continue;
            if (listener.owner != uid)
                return false;
            owned = true;
        }
    }
    return owned;
}

bool mayCarryCredentials(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QList<QHostAddress> addresses = loopbackAddresses(url);
    if (addresses.isEmpty())
        return false;
    const bool owned = isListenerOwnedBy(::geteuid(), addresses, quint16(url.port(80)),
                                         readKernelTable("/proc/net/tcp"), readKernelTable("/proc/net/tcp6"));
    // Said once for each time the port stops being the user's.
    const QString origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                        QUrl::RemoveUserInfo | QUrl::StripTrailingSlash)
                               .toString();
    static ConsoleLatch refused;
    if (owned) {
        refused.recover(origin);
        return true;
    }
    refused.fail(QStringLiteral("No service of this user listens at %1: the account token is not sent there").arg(origin), origin);
    return false;
}

} // namespace velora
