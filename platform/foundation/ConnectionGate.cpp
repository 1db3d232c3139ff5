#include "ConnectionGate.h"

#include "ConnectionReset.h"
#include "Console.h"
#include "Doorkeeper.h"
#include "EndpointPolicy.h"
#include "Error.h"
#include "HandedDescriptor.h"
#include "SocketOwner.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QtEndian>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>

namespace velora {

namespace {

// What one side holds for the other at most; the rest waits in the kernel and at the sender.
constexpr qint64 relayWindow = 256 * 1024;
// Connections of this process taken and not yet served: more is a runaway, reset.
constexpr int mostWaiting = 1024;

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

// The pages' site: set on the UI thread, read on the gate's.
std::mutex siteMutex;
PagesSite pagesSite;

PagesSite currentSite()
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

    // Connects the next address the rules allow.
    void next()
    {
        const PagesSite site = currentSite();
        const ThisMachine machine = ThisMachine::now();
        while (!addresses_.isEmpty()) {
            const QHostAddress address = addresses_.takeFirst();
            const QUrl url = urlAt(address);
            // Who listens is asked only where it could let the connection through.
            const bool mayPass = gateAllows(address, host_, port_, site, ListenerOwner::thisUser, machine);
            const ListenerOwner listener = mayPass ? listenerOwnerAt(url) : ListenerOwner::elsewhere;
            if (listener != ListenerOwner::elsewhere)
                judgeListener(url, listener);
            if (!gateAllows(address, host_, port_, site, listener, machine)) {
                refused_ = true;
                continue;
            }
            // A failed target may be the sender of the signal that calls this: it goes later.
            if (target_) {
                target_->disconnect(this);
                target_->deleteLater();
            }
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

// Takes the engine's connections, on threads of their own: only those whose other end this
// process holds, asked of the kernel; another user's are reset on the kernel's word of whose they
// are alone, so that a flood of them never holds up this process's.
class GateServer final : public QObject {
public:
    GateServer(int listener, QObject* parent) : QObject(parent)
    {
        Doorkeeper::Rules rules;
        rules.owner = ::geteuid();
        rules.inFlight = mostWaiting;
        rules.alsoRequired = [](const KernelSocket& client) { return client.inode != 0 && processHolds(client.inode); };
        try {
            door_ = std::make_unique<Doorkeeper>(listener, std::move(rules), [this](int descriptor) {
                auto handed = std::make_shared<HandedDescriptor>(descriptor);
                QMetaObject::invokeMethod(this, [this, handed] {
                    door_->taken();
                    new GateConnection(handed->take(), this);
                }, Qt::QueuedConnection);
            });
        } catch (const Error& error) {
            console(QStringLiteral("The web pages connect nowhere: %1").arg(error.message()));
            // Refused at once, rather than left waiting in the queue for ever.
            ::shutdown(listener, SHUT_RDWR);
        }
    }

    // The door closes before the connections go.
    ~GateServer() override { door_.reset(); }

private:
    std::unique_ptr<Doorkeeper> door_;
};

} // namespace

ConnectionGate& ConnectionGate::shared()
{
    static ConnectionGate gate;
    return gate;
}

bool ConnectionGate::listen()
{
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
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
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
    if (listener_ < 0 && !listen()) {
        console(QStringLiteral("The web pages connect nowhere: no loopback port could be taken for their connections"));
        return;
    }
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("velora.web.gate"));
    auto* anchor = new QObject;
    anchor->moveToThread(thread_);
    // The thread ends with the door closed and every connection gone.
    QObject::connect(thread_, &QThread::finished, anchor, &QObject::deleteLater);
    thread_->start();
    QMetaObject::invokeMethod(anchor, [anchor, this] { new GateServer(listener_, anchor); }, Qt::BlockingQueuedConnection);
    qAddPostRoutine([] { shared().close(); });
}

void ConnectionGate::close()
{
    QThread* thread = std::exchange(thread_, nullptr);
    if (!thread)
        return;
    thread->quit();
    thread->wait();
    delete thread;
    ::close(std::exchange(listener_, -1));
    port_ = 0;
}

} // namespace velora
