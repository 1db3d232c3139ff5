#include "SingleInstance.h"

#include "foundation/Error.h"
#include "foundation/Paths.h"
#include "foundation/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QVariantMap>

namespace velora {

const QString SingleInstance::busName = QStringLiteral("com.oxlune.Velora");
const QString SingleInstance::objectPath = QStringLiteral("/com/oxlune/Velora");

namespace {

constexpr int localTimeoutMs = 2000;
const QByteArray activateLine = QByteArrayLiteral("activate\n");

Error cannotTell(const QString& why)
{
    return Error(QStringLiteral("Cannot tell whether Velora already runs: %1").arg(why));
}

QString lockFailure(QLockFile::LockError error)
{
    switch (error) {
    case QLockFile::PermissionError: return QStringLiteral("permission denied");
    default: return QStringLiteral("the lock file cannot be made");
    }
}

// The object on the bus: Activate is all it offers.
class ApplicationObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    ApplicationObject(std::function<void()> activated, QObject* parent)
        : QObject(parent), activated_(std::move(activated))
    {
    }

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& /*platformData*/) { activated_(); }

private:
    std::function<void()> activated_;
};

} // namespace

SingleInstance::SingleInstance(std::function<void()> activated) : activated_(std::move(activated)) {}

SingleInstance::~SingleInstance()
{
    if (busObject_) {
        QDBusConnection bus = sessionBus();
        bus.unregisterObject(objectPath);
        bus.interface()->unregisterService(busName);
    }
}

std::unique_ptr<SingleInstance> SingleInstance::claim(std::function<void()> activated, const QString& runtimeFolder)
{
    std::unique_ptr<SingleInstance> instance(new SingleInstance(std::move(activated)));
    const bool first = sessionBus().isConnected() ? instance->claimBus()
                                                                    : instance->claimLocal(runtimeFolder);
    return first ? std::move(instance) : nullptr;
}

bool SingleInstance::claimBus()
{
    QDBusConnection bus = sessionBus();
    const auto reply = bus.interface()->registerService(busName, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        throw cannotTell(QStringLiteral("the session bus refuses the name %1 (%2)").arg(busName, reply.error().message()));
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        busObject_ = new ApplicationObject(activated_, this);
        bus.registerObject(objectPath, busObject_, QDBusConnection::ExportScriptableSlots);
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath, QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Activate"));
    call << QVariantMap();
    bus.call(call, QDBus::Block, localTimeoutMs);
    return false;
}

bool SingleInstance::claimLocal(const QString& runtimeFolder)
{
    if (runtimeFolder.isEmpty())
        throw cannotTell(QStringLiteral("there is no session bus, and ") + paths::runtimeDirRefusal());
    QDir().mkpath(runtimeFolder);
    const QString socketPath = runtimeFolder + QStringLiteral("/Velora.socket");
    const QString lockPath = runtimeFolder + QStringLiteral("/Velora.lock");
    lock_ = std::make_unique<QLockFile>(lockPath);
    lock_->setStaleLockTime(0);
    if (lock_->tryLock()) {
        // A socket left by a copy that died is stale: the lock says nobody listens on it.
        QLocalServer::removeServer(socketPath);
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        server_->listen(socketPath);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (socket->canReadLine() && socket->readLine() == activateLine)
                        activated_();
                    socket->disconnectFromServer();
                });
            }
        });
        return true;
    }
    if (lock_->error() != QLockFile::LockFailedError)
        throw cannotTell(QStringLiteral("cannot lock %1: %2").arg(lockPath, lockFailure(lock_->error())));
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(localTimeoutMs)) {
        socket.write(activateLine);
        socket.waitForBytesWritten(localTimeoutMs);
        socket.waitForDisconnected(localTimeoutMs);
    }
    return false;
}

} // namespace velora

#include "SingleInstance.moc"
