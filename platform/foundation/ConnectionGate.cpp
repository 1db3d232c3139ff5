#include "ConnectionGate.h"

#include "Console.h"
#include "Error.h"
#include "EndpointPolicy.h"
#include "SocketOwner.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QtEndian>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <optional>

namespace velora {

namespace {

// What one side holds for the other at most; the rest waits in the kernel and at the sender.
constexpr qint64 relayWindow = 256 * 1024;

// SOCKS5 as the engine speaks it: no authentication, CONNECT only.
constexpr char socksVersion = 5;
constexpr char noAuthentication = 0;
constexpr char noAcceptableMethod = char(0xff);
constexpr char connectCommand = 1;
constexpr char ipv4Address = 1;
constexpr char domainName = 3;
constexpr char ipv6Address = 4;
enum Reply : char {
    succeeded = 0,
    generalFailure = 1,
    notAllowed = 2,
    hostUnreachable = 4,
    connectionRefused = 5,
    commandNotSupported = 7,
    addressTypeNotSupported = 8,
};

// The pages' site, the one service of this computer or its network the gate connects: set on the
// UI thread, read on the gate's.
struct Site {
    QString host;
    quint16 port = 0;
};
std::mutex siteMutex;
Site pagesSite;

Site currentSite()
{
    std::lock_guard lock(siteMutex);
    return pagesSite;
}

// Whether a descriptor of this process is the socket the kernel numbers `inode`.
bool processHolds(quint64 inode)
{
    const QByteArray wanted = "socket:[" + QByteArray::number(inode) + ']';
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return false;
    bool held = false;
    char link[64];
    while (const dirent* entry = ::readdir(descriptors)) {
        const QByteArray path = QByteArrayLiteral("/proc/self/fd/") + entry->d_name;
        const ssize_t size = ::readlink(path.constData(), link, sizeof link);
        if (size == wanted.size() && QByteArray::fromRawData(link, size) == wanted) {
            held = true;
            break;
        }
    }
    ::closedir(descriptors);
    return held;
}

// Drops a connection with a reset, so its maker learns nothing was read.
void reset(int descriptor)
{
    const linger abortive{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(descriptor);
}

// One connection of the engine: its request, the judged connection made for it, then the bytes
// both ways.
class GateConnection final : public QObject {
public:
    GateConnection(qintptr descriptor, QObject* parent) : QObject(parent), client_(new QTcpSocket(this))
    {
        client_->setSocketDescriptor(descriptor);
        client_->setReadBufferSize(relayWindow);
        connect(client_, &QTcpSocket::readyRead, this, &GateConnection::onClientBytes);
        connect(client_, &QTcpSocket::disconnected, this, [this] { ended(client_, target_); });
    }

private:
    enum class Stage { greeting, request, connecting, relaying };

    void onClientBytes()
    {
        if (stage_ == Stage::relaying) {
            relay(client_, target_);
            return;
        }
        if (stage_ == Stage::connecting)
            return;
        incoming_ += client_->read(512);
        if (stage_ == Stage::greeting)
            greet();
        if (stage_ == Stage::request)
            request();
    }

    void greet()
    {
        if (incoming_.size() < 2)
            return;
        const int methods = quint8(incoming_[1]);
        if (incoming_[0] != socksVersion)
            return close();
        if (incoming_.size() < 2 + methods)
            return;
        const bool plain = incoming_.mid(2, methods).contains(noAuthentication);
        incoming_.remove(0, 2 + methods);
        const char bytes[] = {socksVersion, plain ? noAuthentication : noAcceptableMethod};
        client_->write(bytes, sizeof bytes);
        if (!plain)
            return close();
        stage_ = Stage::request;
    }

    void request()
    {
        if (incoming_.size() < 5)
            return;
        if (incoming_[0] != socksVersion)
            return close();
        qsizetype size = 0;
        switch (incoming_[3]) {
        case ipv4Address:
            size = 4 + 4 + 2;
            break;
        case domainName:
            size = 4 + 1 + quint8(incoming_[4]) + 2;
            break;
        case ipv6Address:
            size = 4 + 16 + 2;
            break;
        default:
            return answer(addressTypeNotSupported);
        }
        if (incoming_.size() < size)
            return;
        if (incoming_[1] != connectCommand)
            return answer(commandNotSupported);
        port_ = qFromBigEndian<quint16>(incoming_.constData() + size - 2);
        switch (incoming_[3]) {
        case ipv4Address:
            host_ = QHostAddress(qFromBigEndian<quint32>(incoming_.constData() + 4)).toString();
            break;
        case domainName:
            host_ = QString::fromLatin1(incoming_.mid(5, quint8(incoming_[4])));
            break;
        default:
            host_ = QHostAddress(reinterpret_cast<const quint8*>(incoming_.constData() + 4)).toString();
        }
        incoming_.remove(0, size);
        stage_ = Stage::connecting;
        // The name is looked up here, once, and the connection made to what it answered: the
        // engine never learns an address to reach past the gate.
        if (const QHostAddress literal(host_); !literal.isNull()) {
            addresses_ = {literal};
            next();
            return;
        }
        QHostInfo::lookupHost(host_, this, [this](const QHostInfo& info) {
            addresses_ = info.addresses();
            if (addresses_.isEmpty())
                return answer(hostUnreachable);
            next();
        });
    }

    // The service at `address` as the rules name it.
    QUrl urlAt(const QHostAddress& address) const
    {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(address.toString());
        url.setPort(port_);
        return url;
    }

    // Whether the rules let the engine reach `address`: on this computer, the site's port alone,
    // asked by the site's name or with a site of this computer, and only while this user's
    // socket listens there (the connection made is checked for that again); on this computer's
    // network, the site's own host and port alone.
    bool allows(const QHostAddress& address, const Site& site) const
    {
        const bool sitePort = site.port != 0 && port_ == site.port;
        const bool siteAsked = sitePort && host_.compare(site.host, Qt::CaseInsensitive) == 0;
        if (isAddressOfThisMachine(address)) {
            const QHostAddress siteAddress(site.host);
            const bool siteHere = isResolvedWithoutLookup(site.host) &&
                                  (siteAddress.isNull() || isAddressOfThisMachine(siteAddress));
            return sitePort && (siteAsked || siteHere) && mayReach(urlAt(address));
        }
        return siteAsked || !isAddressOfThisNetwork(address);
    }

    // Connects the next address the rules allow.
    void next()
    {
        const Site site = currentSite();
        while (!addresses_.isEmpty()) {
            const QHostAddress address = addresses_.takeFirst();
            if (!allows(address, site)) {
                refused_ = true;
                continue;
            }
            delete target_;
            target_ = new QTcpSocket(this);
            target_->setReadBufferSize(relayWindow);
            connect(target_, &QTcpSocket::connected, this, &GateConnection::onConnected);
            connect(target_, &QTcpSocket::errorOccurred, this, [this, target = target_] {
                if (stage_ == Stage::connecting && target == target_)
                    next();
            });
            target_->connectToHost(address, port_);
            return;
        }
        answer(refused_ ? notAllowed : connectionRefused);
    }

    void onConnected()
    {
        switch (mayUseConnection(*target_, urlAt(target_->peerAddress()), false)) {
        case ConnectionUse::allowed:
            break;
        case ConnectionUse::refused:
            target_->abort();
            return answer(notAllowed);
        case ConnectionUse::closed:
            target_->abort();
            return next();
        }
        stage_ = Stage::relaying;
        connect(target_, &QTcpSocket::readyRead, this, [this] { relay(target_, client_); });
        connect(target_, &QTcpSocket::bytesWritten, this, [this] { relay(client_, target_); });
        connect(client_, &QTcpSocket::bytesWritten, this, [this] { relay(target_, client_); });
        connect(target_, &QTcpSocket::disconnected, this, [this] { ended(target_, client_); });
        answer(succeeded);
        if (!incoming_.isEmpty())
            target_->write(std::exchange(incoming_, {}));
        relay(client_, target_);
        relay(target_, client_);
    }

    // The engine's own failure codes follow from the reply; any but success ends the connection.
    void answer(Reply reply)
    {
        // Bound to 0.0.0.0:0: the engine reads no address from it.
        const char bytes[] = {socksVersion, reply, 0, ipv4Address, 0, 0, 0, 0, 0, 0};
        client_->write(bytes, sizeof bytes);
        if (reply != succeeded)
            close();
    }

    // Moves what `from` holds while `to` has room for it.
    static void relay(QTcpSocket* from, QTcpSocket* to)
    {
        if (!from || !to)
            return;
        while (from->bytesAvailable() > 0 && to->bytesToWrite() < relayWindow) {
            const QByteArray bytes = from->read(relayWindow - to->bytesToWrite());
            if (bytes.isEmpty())
                break;
            to->write(bytes);
        }
    }

    // One side ended: the other gets what is left, then ends too.
    void ended(QTcpSocket* side, QTcpSocket* other)
    {
        if (stage_ != Stage::relaying || !other)
            return close();
        while (side->bytesAvailable() > 0)
            other->write(side->readAll());
        other->disconnectFromHost();
        if (other->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
        else
            connect(other, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

    // Ends both sides once the engine has the last answer.
    void close()
    {
        if (target_)
            target_->abort();
        client_->disconnectFromHost();
        if (client_->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
        else
            connect(client_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

    QTcpSocket* client_;
    QPointer<QTcpSocket> target_;
    QByteArray incoming_;
    Stage stage_ = Stage::greeting;
    QString host_;
    quint16 port_ = 0;
    QList<QHostAddress> addresses_;
    bool refused_ = false;
};

// Takes the engine's connections: only those whose other end this process holds.
class GateServer final : public QTcpServer {
public:
    GateServer(quint16 port, QObject* parent) : QTcpServer(parent)
    {
        try {
            clients_.emplace(QHostAddress(QHostAddress::LocalHost), port, ::geteuid());
        } catch (const Error& error) {
            console(QStringLiteral("The web pages connect nowhere: %1").arg(error.message()));
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        const std::optional<AcceptedEnds> ends = AcceptedEnds::ofDescriptor(int(descriptor));
        const std::optional<KernelSocket> client = clients_ && ends ? clients_->clientSideOf(*ends) : std::nullopt;
        if (!client || !client->held || client->inode == 0 || !processHolds(client->inode)) {
            reset(int(descriptor));
            return;
        }
        new GateConnection(descriptor, this);
    }

private:
    std::optional<ClientSideLookup> clients_;
};

} // namespace

ConnectionGate& ConnectionGate::shared()
{
    static ConnectionGate gate;
    return gate;
}

ConnectionGate::ConnectionGate()
{
    // Taken with the first call, so the port is the process's before the engine reads its switches.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, SOMAXCONN) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
}

QByteArray ConnectionGate::engineSwitches() const
{
    // The engine sends names to a SOCKS5 proxy unresolved, and passes loopback by unless told not to.
    return "--proxy-server=socks5://127.0.0.1:" + QByteArray::number(port_) + " --proxy-bypass-list=<-loopback>";
}

void ConnectionGate::open(const QString& host, quint16 port)
{
    {
        std::lock_guard lock(siteMutex);
        pagesSite = {host, port};
    }
    if (thread_)
        return;
    if (listener_ < 0) {
        console(QStringLiteral("The web pages connect nowhere: no loopback port could be taken for their connections"));
        return;
    }
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("velora.web.gate"));
    auto* anchor = new QObject;
    anchor->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, anchor, &QObject::deleteLater);
    thread_->start();
    QMetaObject::invokeMethod(
        anchor,
        [anchor, this] {
            auto* server = new GateServer(port_, anchor);
            if (!server->setSocketDescriptor(listener_))
                console(QStringLiteral("The web pages connect nowhere: %1").arg(server->errorString()));
        },
        Qt::BlockingQueuedConnection);
    qAddPostRoutine([] {
        QThread* thread = std::exchange(shared().thread_, nullptr);
        thread->quit();
        thread->wait();
        delete thread;
    });
}

} // namespace velora
