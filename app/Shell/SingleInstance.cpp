/*
 * Decides at startup whether this process is the first copy and, if not, passes its request to the
 * copy that is. claim takes the session bus when it is connected and otherwise the lock file with
 * its socket; on both paths a request ends in the activated_ callback with a filtered startup id.
 * A socket connection enters through hold, which waits for one line, and leaves through drop,
 * whether after that line, at its deadline or when pushed out by newer peers. The claim lasts as
 * long as the object does.
 */
#include "SingleInstance.h"

#include "foundation/Error.h"
#include "foundation/Paths.h"
#include "foundation/SessionBus.h"
#include "rx/Schedulers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QVariantMap>

#include <algorithm>

namespace velora {

const QString SingleInstance::busName = QStringLiteral("com.oxlune.Velora");
const QString SingleInstance::objectPath = QStringLiteral("/com/oxlune/Velora");

namespace {

// Bounds each blocking wait by itself, not their sum: the three waits on the socket path can take
// about 6 s together.
constexpr int localTimeoutMs = 2000;
// A later start writes its line as soon as it is connected.
constexpr auto lineDeadline = std::chrono::seconds(3);
constexpr std::size_t heldPeers = 16;
const QByteArray activateWord = QByteArrayLiteral("activate");
const QString startupIdKey = QStringLiteral("desktop-startup-id");
// Startup ids are short; a longer line is no request.
constexpr qsizetype lineLimit = 512;

// Only what a startup id is made of; anything else from a peer is dropped.
QString cleanStartupId(const QString& id)
{
    // Measured before filtering, so an overlong id is refused whole rather than cut.
    if (id.size() > lineLimit)
        return {};
    // Spaces and line breaks must go because the socket line is split at spaces and ends at a
    // newline: "ab c" becomes "abc" and stays one word.
    QString clean;
    for (const QChar c : id)
        if (c.unicode() > 0x20 && c.unicode() < 0x7f)
            clean += c;
    return clean;
}

Error cannotTell(const QString& why)
{
    return Error(QStringLiteral("Cannot tell whether Velora already runs: %1").arg(why));
}

// Reached only for errors other than LockFailedError, which claimLocal takes to mean that another
// copy holds the lock.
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
    ApplicationObject(SingleInstance::Activated activated, QObject* parent)
        : QObject(parent), activated_(std::move(activated))
    {
    }

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData)
    {
        activated_(cleanStartupId(platformData.value(startupIdKey).toString()));
    }

private:
    SingleInstance::Activated activated_;
};

} // namespace

SingleInstance::SingleInstance(Activated activated, std::function<QString()> startupId)
    : activated_(std::move(activated)), startupId_(std::move(startupId))
{
}

QString SingleInstance::startupId() const
{
    return startupId_ ? cleanStartupId(startupId_()) : QString();
}

SingleInstance::~SingleInstance()
{
    // The deadline callbacks capture a bare this, so they are cancelled before the object goes.
    for (const Peer& peer : peers_)
        peer.deadline.dispose();
    // Set only when claimBus won the name, so a later start, whose instance is destroyed as claim
    // returns, leaves the first copy's registration alone.
    if (busObject_) {
        QDBusConnection bus = sessionBus();
        bus.unregisterObject(objectPath);
        bus.interface()->unregisterService(busName);
    }
}

std::unique_ptr<SingleInstance> SingleInstance::claim(Activated activated, const QString& runtimeFolder,
                                                     const std::function<QString()>& startupId)
{
    std::unique_ptr<SingleInstance> instance(new SingleInstance(std::move(activated), startupId));
    const bool first = sessionBus().isConnected() ? instance->claimBus()
                                                                    : instance->claimLocal(runtimeFolder);
    return first ? std::move(instance) : nullptr;
}

bool SingleInstance::claimBus()
{
    QDBusConnection bus = sessionBus();
    // Without queueing, a name already owned is reported at once as not registered, which marks
    // this process as a later start. Refusing replacement keeps the name with its first owner.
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
    QVariantMap platformData;
    if (const QString id = startupId(); !id.isEmpty())
        platformData.insert(startupIdKey, id);
    call << platformData;
    // Blocks until the reply or the timeout; either way this process remains a later start.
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
    // Zero turns off expiry by age; with the default of 30 s, the lock of a copy that has long
    // been running could be taken for a stale one.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock()) {
        // A socket left by a copy that died is stale: the lock says nobody listens on it.
        QLocalServer::removeServer(socketPath);
        server_ = new QLocalServer(this);
        // Has to be set before listen, which creates the socket with these access rights.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        server_->listen(socketPath);
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // returns null.
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection())
                hold(socket);
        });
        return true;
    }
    // Only LockFailedError proves that another copy holds the lock; any other error leaves the
    // question open and throws.
    if (lock_->error() != QLockFile::LockFailedError)
        throw cannotTell(QStringLiteral("cannot lock %1: %2").arg(lockPath, lockFailure(lock_->error())));
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(localTimeoutMs)) {
        const QString id = startupId();
        QByteArray line = activateWord;
        if (!id.isEmpty())
            line += ' ' + id.toLatin1();
        socket.write(line + '\n');
        socket.waitForBytesWritten(localTimeoutMs);
        // The first copy disconnects once it has read the line, so this wait keeps the socket open
        // until then.
        socket.waitForDisconnected(localTimeoutMs);
    }
    return false;
}

void SingleInstance::hold(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // "activate", then the startup id if the later start has one.
        if (!socket->canReadLine() && socket->bytesAvailable() <= lineLimit)
            return;
        // The extra byte is for the newline: 512 characters and their newline are read whole,
        // while 513 bytes without one come back unterminated and only end the connection.
        const QByteArray line = socket->readLine(lineLimit + 1);
        if (line.endsWith('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            // A bare "activate" gives an empty id, since value(1) is empty past the end; a third
            // word makes the line no request.
            if (words.size() <= 2 && words.first() == activateWord)
                activated_(cleanStartupId(QString::fromLatin1(words.value(1))));
        }
        socket->disconnectFromServer();
    });
    const rx::Disposable deadline = rx::Schedulers::main()->scheduleAfter(lineDeadline, [this, peer = QPointer(socket)] {
        if (peer) {
            peer->abort();
            drop(peer);
        }
    });
    peers_.push_back({socket, deadline});
    while (peers_.size() > heldPeers) {
        // Copied, not referenced, because drop erases the front entry while the pointer is still
        // needed. With 16 peers held, the 17th brings the loop here once.
        const QPointer<QLocalSocket> oldest = peers_.front().socket;
        // A line it sent may wait unread in its buffer when a burst comes in the same turn of
        // the loop: read now, it is acted on (and its peer let go) before the close.
        oldest->waitForReadyRead(0);
        oldest->abort();
        // The read or the abort may already have dropped this peer through the disconnected
        // signal; drop then finds no entry and returns.
        drop(oldest);
    }
}

void SingleInstance::drop(QLocalSocket* socket)
{
    const auto peer = std::find_if(peers_.begin(), peers_.end(), [socket](const Peer& each) { return each.socket == socket; });
    if (peer == peers_.end())
        return;
    peer->deadline.dispose();
    peers_.erase(peer);
    // Deferred because drop can run inside one of the socket's own signals, where deleting the
    // sender at once would break the emission.
    socket->deleteLater();
}

} // namespace velora

#include "SingleInstance.moc"
