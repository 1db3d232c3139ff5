#include "CatalogueServer.h"

#include "AccountName.h"
#include "AccountPages.h"
#include "PasswordHash.h"
#include "RequestGuard.h"

#include "foundation/Console.h"
#include "foundation/EndpointPolicy.h"
#include "rx/Schedulers.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerRouterRule>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <QUrlQuery>
#include <limits>
#include <memory>
#include <thread>
#include <linux/sockios.h>
#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velora::catalogue {

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponse::StatusCode;

QHttpServerResponse failure(Status status, const QString& text)
{
    return QHttpServerResponse(QJsonObject{{QStringLiteral("error"), text}}, status);
}

QHttpServerResponse found(const std::optional<QJsonObject>& document)
{
    return document ? QHttpServerResponse(*document) : failure(Status::NotFound, QStringLiteral("unknown id"));
}

QHttpServerResponse unauthorized()
{
    return failure(Status::Unauthorized, QStringLiteral("a valid account token is required"));
}

QHttpServerResponse notKept()
{
    return failure(Status::InternalServerError, QStringLiteral("the change could not be kept on disk; nothing changed"));
}

std::optional<QStringList> textList(const QJsonValue& value)
{
    if (value.isUndefined())
        return QStringList();
    if (!value.isArray())
        return std::nullopt;
    QStringList result;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        result.append(item.toString());
    }
    return result;
}

// Resets a connection as it is closed, the system keeping nothing of it still to send.
void resetDescriptor(int descriptor)
{
    const linger none{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &none, sizeof none);
    ::close(descriptor);
}

// Takes every connection from the listening socket on threads that do nothing else, so that
// how long serving takes never leaves the system's queue full: each wake takes all that waits.
// A connection whose client side the kernel names as made by `owner` is handed on to `admit`
// (on this thread; at most `inFlight` not yet taken, more being a runaway of the user's own,
// reset); any other is reset unread.
class Doorkeeper {
public:
    Doorkeeper(int listening, uint owner, int inFlight, std::function<void(int)> admit)
        : listening_(listening), owner_(owner), inFlight_(inFlight), admit_(std::move(admit)),
          stop_(::eventfd(0, EFD_CLOEXEC))
    {
        socklen_t size = sizeof local_;
        ::getsockname(listening_, reinterpret_cast<sockaddr*>(&local_), &size);
        // As many as the processors, so that a flood of another user's processes on each of them
        // does not leave the queue to fill: two at least, eight at most.
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2U, 8U);
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] { run(); });
    }
    ~Doorkeeper()
    {
        const quint64 one = 1;
        if (::write(stop_, &one, sizeof one) != ssize_t(sizeof one))
            console(QStringLiteral("cannot stop the thread accepting connections"));
        for (std::thread& thread : threads_)
            thread.join();
        ::close(stop_);
    }
    Doorkeeper(const Doorkeeper&) = delete;
    Doorkeeper& operator=(const Doorkeeper&) = delete;

    // A handed connection was taken, or dropped.
    void taken() { --handed_; }

private:
    void run()
    {
        for (;;) {
            pollfd wake[2] = {{listening_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(wake, 2, -1) < 0 && errno != EINTR)
                return;
            if (wake[1].revents != 0)
                return;
            if (wake[0].revents != 0 && !acceptAll())
                // Out of descriptors or memory: what waits stays in the system's queue a moment.
                if (::poll(&wake[1], 1, 100) > 0)
                    return;
        }
    }

    // Whether the queue was emptied.
    bool acceptAll()
    {
        for (;;) {
            sockaddr_storage peer{};
            socklen_t peerSize = sizeof peer;
            const int descriptor =
                ::accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (descriptor < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                    continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            const std::optional<uint> owner = clientSideOwner(local_, peer);
            if (owner != owner_) {
                if (owner && !toldOthers_.exchange(true)) {
                    console(QStringLiteral("a connection of user %1 was closed unread: this service answers user %2 "
                                           "only, and closes every other user's connection so, said this once")
                                .arg(*owner)
                                .arg(owner_));
                }
                resetDescriptor(descriptor);
                continue;
            }
            if (handed_.load() >= inFlight_) {
                resetDescriptor(descriptor);
                continue;
            }
            ++handed_;
            admit_(descriptor);
        }
    }

    const int listening_;
    const uint owner_;
    const int inFlight_;
    const std::function<void(int)> admit_;
    const int stop_;
    sockaddr_storage local_{};
    std::atomic<int> handed_{0};
    std::atomic<bool> toldOthers_{false};
    std::vector<std::thread> threads_;
};

// A descriptor on its way to the serving thread: closed, reset, where it is never taken.
class HandedDescriptor {
public:
    explicit HandedDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~HandedDescriptor()
    {
        if (descriptor_ >= 0)
            resetDescriptor(descriptor_);
    }
    HandedDescriptor(const HandedDescriptor&) = delete;
    HandedDescriptor& operator=(const HandedDescriptor&) = delete;
    int take() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// Hands each accepted connection to the HTTP server and bounds what the server holds for all of
// them, as CatalogueServer.h says. The HTTP server takes one request at a time from a socket's read
// buffer, inside a transaction it commits once the request is whole; a slot before its own sees
// what a request brings, one after it what the HTTP server took and what the answer left unsent.
// Deadlines run on the main scheduler's clock with one timer for all connections, set for the
// nearest, so that no request leaves a timer behind and an idle server sleeps. The listener's own
// accepting stays paused: the doorkeeper takes its connections.
class Connections final : public QTcpServer {
public:
    Connections(QObject* http, QObject* parent)
        : QTcpServer(parent), http_(http), limit_(CatalogueServer::connectionLimit()),
          scheduler_(rx::Schedulers::mainAsync())
    {
    }
    ~Connections() override
    {
        doorkeeper_.reset();
        check_.dispose();
        trim_.dispose();
    }

    // Once listening and bound to the HTTP server.
    void openDoor()
    {
        pauseAccepting();
        doorkeeper_ = std::make_unique<Doorkeeper>(
            int(socketDescriptor()), uint(::geteuid()), limit_, [this](int descriptor) {
                auto handed = std::make_shared<HandedDescriptor>(descriptor);
                QMetaObject::invokeMethod(this, [this, handed] {
                    doorkeeper_->taken();
                    admit(handed->take());
                }, Qt::QueuedConnection);
            });
    }

private:
    void admit(int descriptor)
    {
        // The system doubles what is asked, for its own accounting.
        const int buffer = CatalogueServer::systemSendBuffer / 2;
        ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            resetDescriptor(descriptor);
            return;
        }
        if (connections_.size() >= limit_ && !makeRoom()) {
            reset(socket);
            socket->deleteLater();
            return;
        }
        socket->setReadBufferSize(CatalogueServer::maxRequestSize);
        connect(socket, &QIODevice::readyRead, this, [this, socket] { beforeServer(socket); });
        connect(socket, &QIODevice::bytesWritten, this, [this, socket](qint64 bytes) { written(socket, bytes); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { forget(socket); });
        connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
        Connection& c = connections_[socket];
        c.lastActive = scheduler_->now();
        c.lastMoved = c.lastActive;
        checkBy(c.lastActive + CatalogueServer::idleTimeout);
        // The HTTP server takes it at once, connecting its own slots; taking it resumes the
        // listener's own accepting, which stays paused.
        addPendingConnection(socket);
        pauseAccepting();
        connect(socket, &QIODevice::readyRead, this, [this, socket] { afterServer(socket); });
    }

protected:
    // Should the listener ever accept on its own, the same rule holds.
    void incomingConnection(qintptr descriptor) override
    {
        pauseAccepting();
        if (clientSideOwner(int(descriptor)) == uint(::geteuid()))
            admit(int(descriptor));
        else
            resetDescriptor(int(descriptor));
    }

private:

    enum class State { reading, paused, refused };
    struct Connection {
        rx::TimePoint lastActive;
        State state = State::reading;
        // Bytes of a request not yet answered have come, the first of them at requestBegun.
        bool inRequest = false;
        rx::TimePoint requestBegun;
        // The client has sent a byte.
        bool sentAny = false;
        // While its head is not whole: the time it must be, its bytes so far, and how many of
        // those are empty lines before it.
        std::optional<rx::TimePoint> headDue;
        QByteArray head;
        qsizetype blank = 0;
        // Once its head is whole, the time the request must be.
        std::optional<rx::TimePoint> requestDue;
        // Once a refusal is sent, the time the rest of its request is read no longer.
        std::optional<rx::TimePoint> discardDue;
        // Of the request: the size of its head once whole, its whole size when the head gives it,
        // and how much of it the HTTP server took.
        qint64 headSize = -1;
        qint64 size = -1;
        qint64 taken = 0;
        qint64 availableBefore = 0;
        qint64 unsent = 0;
        qint64 discarded = 0;
        bool shutWrite = false;
        // Of the answers: bytes handed to the system, what the client had read at the last look at
        // the send deadline, and when a byte last moved: bytes handed, an answer begun or the
        // client's reading seen.
        qint64 handed = 0;
        qint64 read = -1;
        rx::TimePoint lastMoved;
    };
    // A paused connection's read buffer: too small for a request.
    static constexpr qint64 kPausedReading = 1;
    // After a refusal the client may still be sending its request; so much more is read and dropped.
    static constexpr qint64 kMostDiscarded = 16 * 1024 * 1024;

    Connection* watchedConnection(QTcpSocket* socket)
    {
        const auto it = connections_.find(socket);
        return it == connections_.end() ? nullptr : &*it;
    }

    void beforeServer(QTcpSocket* socket)
    {
        Connection* watched = watchedConnection(socket);
        if (!watched)
            return;
        Connection& c = *watched;
        c.availableBefore = socket->bytesAvailable();
        c.sentAny = c.sentAny || c.availableBefore > 0;
        // What follows a refusal keeps no connection open: only its answer moving does.
        if (c.state == State::refused) {
            discard(socket, c);
            return;
        }
        c.lastActive = scheduler_->now();
        if (c.state == State::paused || c.availableBefore == 0)
            return;
        if (!c.inRequest) {
            if (holdsTooMuch(c)) {
                pause(socket, c);
                return;
            }
            c.inRequest = true;
            c.requestBegun = scheduler_->now();
            c.headDue = c.requestBegun + CatalogueServer::headTimeout;
            c.requestDue.reset();
            c.head.clear();
            c.blank = 0;
            c.headSize = -1;
            c.size = -1;
        }
        if (c.headSize < 0 && readHead(socket, c)) {
            const auto length = contentLength(c.head);
            c.head.clear();
            c.size = length ? c.headSize + *length : -1;
            if (c.size > CatalogueServer::maxRequestSize) {
                refuse(socket, c, "413 Payload Too Large");
                return;
            }
            // A body of unknown length may be as long as a request may be.
            const qint64 body = (c.size >= 0 ? c.size : CatalogueServer::maxRequestSize) - c.headSize;
            c.requestDue = c.requestBegun + CatalogueServer::headTimeout +
                           std::chrono::duration_cast<rx::Duration>(std::chrono::duration<double>(
                               double(body) / double(CatalogueServer::minBodyRate)));
        }
    }

    void afterServer(QTcpSocket* socket)
    {
        Connection* watched = watchedConnection(socket);
        if (!watched || watched->state != State::reading)
            return;
        Connection& c = *watched;
        const bool partial = socket->isTransactionStarted();
        c.taken = partial ? c.taken + c.availableBefore - socket->bytesAvailable() : 0;
        if (!partial) {
            c.inRequest = false;
            c.headDue.reset();
            c.requestDue.reset();
        } else if (c.taken >= CatalogueServer::maxRequestSize) {
            // The read buffer is full and the request still not whole.
            refuse(socket, c, c.headSize < 0 ? "431 Request Header Fields Too Large" : "413 Payload Too Large");
            return;
        } else if (c.headDue) {
            checkBy(*c.headDue);
        } else if (c.requestDue) {
            checkBy(*c.requestDue);
        }
        count(socket, c);
        dropPastMostUnsent(socket);
    }

    void written(QTcpSocket* socket, qint64 bytes)
    {
        Connection* watched = watchedConnection(socket);
        if (!watched)
            return;
        Connection& c = *watched;
        c.lastActive = scheduler_->now();
        c.lastMoved = c.lastActive;
        c.handed += bytes;
        count(socket, c);
        if (c.state == State::refused && c.unsent == 0 && !c.discardDue) {
            c.discardDue = scheduler_->now() + CatalogueServer::discardTimeout;
            checkBy(*c.discardDue);
        }
        if (c.state == State::refused && c.size < 0 && c.unsent == 0 && !c.shutWrite) {
            // Where the request's end is unknown, the client reads the refusal to its end while
            // what it still sends is read here.
            c.shutWrite = true;
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        }
        if (c.state == State::paused && mayResume(c))
            resume(socket, c);
        resumeWithinBudget();
    }

    // Scans the bytes come since the last read for the end of the head: an empty line after a
    // line of its own. Empty lines before the head are skipped, as the HTTP server skips them.
    bool readHead(QTcpSocket* socket, Connection& c)
    {
        const qint64 available = socket->bytesAvailable();
        qint64 scanned = 0;
        for (qint64 want = 4096; scanned < available; want *= 4) {
            const QByteArray fresh = socket->peek(std::min(available, want));
            const qsizetype before = c.head.size();
            c.head.append(fresh.constData() + scanned, fresh.size() - scanned);
            scanned = fresh.size();
            while (c.blank < c.head.size() && (c.head[c.blank] == '\r' || c.head[c.blank] == '\n'))
                ++c.blank;
            const qsizetype from = std::max<qsizetype>(c.blank, before - 2);
            for (qsizetype end = c.head.indexOf('\n', from); end >= 0; end = c.head.indexOf('\n', end + 1)) {
                const qsizetype next = end + 1 < c.head.size() && c.head[end + 1] == '\r' ? end + 2 : end + 1;
                if (next < c.head.size() && c.head[next] == '\n') {
                    c.headSize = next + 1;
                    c.head.truncate(c.headSize);
                    c.headDue.reset();
                    return true;
                }
            }
            if (c.head.size() >= CatalogueServer::maxRequestSize)
                break;
        }
        return false;
    }

    // The body's length a head gives, if it gives one the HTTP server takes.
    static std::optional<qint64> contentLength(const QByteArray& head)
    {
        std::optional<qint64> length;
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0 || line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) != 0)
                continue;
            bool number = false;
            const qint64 value = line.mid(colon + 1).trimmed().toLongLong(&number);
            if (!number || value < 0 || (length && *length != value))
                return std::nullopt;
            length = value;
        }
        return length;
    }

    // Answers at once and closes without resetting a client still sending its request: the rest is
    // read and dropped, and the connection closed once the request is over or, when its end is
    // unknown, half-closed once the answer is sent.
    void refuse(QTcpSocket* socket, Connection& c, const QByteArray& status)
    {
        disconnect(socket, &QIODevice::readyRead, http_, nullptr);
        if (socket->isTransactionStarted())
            socket->rollbackTransaction();
        c.state = State::refused;
        c.headDue.reset();
        c.requestDue.reset();
        c.head.clear();
        const QByteArray body = QJsonDocument(QJsonObject{
            {QStringLiteral("error"),
             QStringLiteral("a request is at most %1 KiB").arg(CatalogueServer::maxRequestSize / 1024)}})
                                    .toJson(QJsonDocument::Compact);
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        count(socket, c);
        discard(socket, c);
    }

    // The request read from its first byte: closes once it is over.
    void discard(QTcpSocket* socket, Connection& c)
    {
        c.discarded += socket->skip(socket->bytesAvailable());
        if (c.size >= 0 && c.discarded >= c.size)
            socket->disconnectFromHost();
        else if (c.discarded > kMostDiscarded)
            drop(socket);
    }

    bool holdsTooMuch(const Connection& c) const
    {
        return c.unsent > CatalogueServer::connectionUnsentBudget || (c.unsent > 0 && unsent_ > CatalogueServer::unsentBudget);
    }

    bool mayResume(const Connection& c) const
    {
        return c.unsent == 0 || (c.unsent <= CatalogueServer::connectionUnsentBudget / 2 &&
                                 unsent_ <= CatalogueServer::unsentBudget / 2);
    }

    // The HTTP server goes on with the requests in the read buffer; a transaction of ours, read to
    // its end, hides them from it.
    void pause(QTcpSocket* socket, Connection& c)
    {
        c.state = State::paused;
        pausedOverBudget_ = pausedOverBudget_ || unsent_ > CatalogueServer::unsentBudget;
        socket->setReadBufferSize(kPausedReading);
        if (!socket->isTransactionStarted())
            socket->startTransaction();
        socket->skip(socket->bytesAvailable());
    }

    void resume(QTcpSocket* socket, Connection& c)
    {
        c.state = State::reading;
        socket->rollbackTransaction();
        socket->setReadBufferSize(CatalogueServer::maxRequestSize);
        if (socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(socket, [socket] {
                if (socket->state() == QAbstractSocket::ConnectedState)
                    emit socket->readyRead();
            }, Qt::QueuedConnection);
    }

    // Once all together hold at most half the budget, those paused over it are read again.
    void resumeWithinBudget()
    {
        if (!pausedOverBudget_ || unsent_ > CatalogueServer::unsentBudget / 2)
            return;
        pausedOverBudget_ = false;
        for (auto it = connections_.begin(); it != connections_.end(); ++it)
            if (it->state == State::paused && mayResume(*it))
                resume(it.key(), *it);
    }

    void count(QTcpSocket* socket, Connection& c)
    {
        const qint64 unsent = socket->bytesToWrite();
        // An answer begun while none waits counts as a move.
        if (c.unsent == 0 && unsent > 0 && queued(socket) == 0) {
            c.lastMoved = scheduler_->now();
            checkBy(c.lastMoved + CatalogueServer::sendTimeout);
        }
        unsent_ += unsent - c.unsent;
        c.unsent = unsent;
        heldMuch_ = heldMuch_ || unsent_ > CatalogueServer::connectionUnsentBudget;
        trimOnceSent();
    }

    // The allocator keeps the pages that many answers took once they are freed: handed back a
    // while after the last is sent, when their connections are deleted too.
    void trimOnceSent()
    {
        if (!heldMuch_ || unsent_ > 0 || !trim_.isDisposed())
            return;
        heldMuch_ = false;
        trim_ = scheduler_->scheduleAfter(std::chrono::seconds(1), [this] {
            trim_ = rx::Disposable();
            malloc_trim(0);
        });
    }

    // Answers read before reading paused may still take the total past mostUnsent: the connection
    // holding the most gives way.
    void dropPastMostUnsent(QTcpSocket* current)
    {
        while (unsent_ > CatalogueServer::mostUnsent) {
            auto most = connections_.begin();
            for (auto it = connections_.begin(); it != connections_.end(); ++it)
                if (std::pair(it->unsent, most->lastActive) > std::pair(most->unsent, it->lastActive))
                    most = it;
            QTcpSocket* socket = most.key();
            if (socket == current)
                drop(socket);
            else
                reset(socket);
        }
    }

    // Ends the connection at once, the system keeping nothing of it still to send: the client sees
    // a reset.
    static void resetNow(QTcpSocket* socket)
    {
        const linger none{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &none, sizeof none);
        socket->abort();
    }

    void reset(QTcpSocket* socket)
    {
        resetNow(socket);
        forget(socket);
    }

    // Forgets the connection at once and resets it once the HTTP server is done with it, taking no
    // further request meanwhile.
    void drop(QTcpSocket* socket)
    {
        disconnect(socket, &QIODevice::readyRead, http_, nullptr);
        forget(socket);
        QMetaObject::invokeMethod(socket, [socket] { resetNow(socket); }, Qt::QueuedConnection);
    }

    void forget(QTcpSocket* socket)
    {
        const auto it = connections_.find(socket);
        if (it == connections_.end())
            return;
        unsent_ -= it->unsent;
        connections_.erase(it);
        resumeWithinBudget();
        trimOnceSent();
    }

    // Closes a connection that holds no work begun, for a newcomer beyond the table: one that
    // never sent a byte, then a request still not whole slowRequest after its first byte, the one
    // begun first, then one between requests with nothing left to send, the longest idle. Whether
    // there was one.
    bool makeRoom()
    {
        const rx::TimePoint now = scheduler_->now();
        auto chosen = connections_.end();
        std::pair<int, rx::TimePoint> chosenRank;
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            const auto rank = closingRank(it.key(), *it, now);
            if (!rank || (chosen != connections_.end() && chosenRank <= *rank))
                continue;
            chosen = it;
            chosenRank = *rank;
        }
        if (chosen == connections_.end())
            return false;
        reset(chosen.key());
        return true;
    }

    // Where a connection comes among those to close for a newcomer, the lowest first; none for one
    // whose work has begun: bytes waiting to be read, here or in the system's buffer, a request
    // under way and not slow, or an answer not all sent.
    std::optional<std::pair<int, rx::TimePoint>> closingRank(QTcpSocket* socket, const Connection& c,
                                                               rx::TimePoint now) const
    {
        if (c.state != State::reading || c.unsent > 0 || unread(socket) > 0)
            return std::nullopt;
        if (c.inRequest) {
            if (now - c.requestBegun < CatalogueServer::slowRequest)
                return std::nullopt;
            return std::pair(1, c.requestBegun);
        }
        if (socket->bytesAvailable() > 0)
            return std::nullopt;
        if (!c.sentAny)
            return std::pair(0, c.lastActive);
        // A client that sent a request may not have its answer yet, though all of it has left
        // here for the system's buffer.
        if (!sentAll(socket))
            return std::nullopt;
        return std::pair(2, c.lastActive);
    }

    // Bytes in the system's buffer not yet read; a connection it cannot tell counts as having some.
    static int unread(QTcpSocket* socket)
    {
        int waiting = 0;
        return ::ioctl(int(socket->socketDescriptor()), FIONREAD, &waiting) == 0 ? waiting : 1;
    }

    // Bytes in the system's buffer the client's side has not taken; -1 where it cannot tell.
    static int queued(QTcpSocket* socket)
    {
        int queued = 0;
        return ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &queued) == 0 ? queued : -1;
    }

    static bool sentAll(QTcpSocket* socket) { return queued(socket) == 0; }

    // Whether an answer waits, here or in the system's buffer.
    static bool answerWaits(QTcpSocket* socket, const Connection& c) { return c.unsent > 0 || !sentAll(socket); }

    // What the client has read, as the system counts it: its window may stay shut while it reads,
    // as the window opens only once its buffer has room for much. Where the system lists no client
    // side, what the client's side took from the system's buffer.
    qint64 readByClient(QTcpSocket* socket, const Connection& c)
    {
        const ClientSideRead asked = clientSideRead(*socket);
        if (asked.read)
            return qint64(*asked.read);
        if (!asked.asked && !toldNoDiagnostics_) {
            toldNoDiagnostics_ = true;
            console(QStringLiteral("the kernel's socket diagnostics cannot be asked what clients read: an unread "
                                       "answer's deadline counts the bytes the system handed on instead, so a slow "
                                       "reader whose window stays shut may be reset"));
        }
        return c.handed - std::max(queued(socket), 0);
    }

    // At the send deadline: a client that read since a byte last moved has moved bytes, so neither
    // this deadline nor the idle one has come.
    void lookAtAnswer(QTcpSocket* socket, Connection& c, rx::TimePoint now)
    {
        if (!answerWaits(socket, c) || now < c.lastMoved + CatalogueServer::sendTimeout)
            return;
        const qint64 read = readByClient(socket, c);
        if (read != c.read) {
            c.read = read;
            c.lastMoved = now;
            c.lastActive = now;
        }
    }

    static bool stalled(QTcpSocket* socket, const Connection& c, rx::TimePoint now)
    {
        return answerWaits(socket, c) && c.lastMoved + CatalogueServer::sendTimeout <= now;
    }

    static rx::TimePoint due(QTcpSocket* socket, const Connection& c)
    {
        rx::TimePoint due = c.lastActive + CatalogueServer::idleTimeout;
        if (answerWaits(socket, c))
            due = std::min(due, c.lastMoved + CatalogueServer::sendTimeout);
        for (const auto& deadline : {c.headDue, c.requestDue, c.discardDue})
            if (deadline)
                due = std::min(due, *deadline);
        return due;
    }

    void checkBy(rx::TimePoint time)
    {
        // A refusal's deadline may come before the check planned.
        if (!check_.isDisposed() && checkAt_ <= time)
            return;
        check_.dispose();
        checkAt_ = time;
        const rx::TimePoint now = scheduler_->now();
        check_ = scheduler_->scheduleAfter(std::max(time - now, rx::Duration::zero()), [this] {
            check_ = rx::Disposable();
            closeExpired();
        });
    }

    // Closes connections idle or late with their head; one still closing, its answers unread, a
    // deadline later is dropped, as is one whose answer has not moved for sendTimeout.
    void closeExpired()
    {
        const rx::TimePoint now = scheduler_->now();
        QList<QTcpSocket*> expired;
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            if (due(it.key(), *it) > now)
                continue;
            lookAtAnswer(it.key(), *it, now);
            if (due(it.key(), *it) <= now)
                expired.append(it.key());
        }
        for (QTcpSocket* socket : expired) {
            const Connection* watched = watchedConnection(socket);
            if (socket->state() == QAbstractSocket::ClosingState || (watched && stalled(socket, *watched, now))) {
                reset(socket);
                continue;
            }
            socket->disconnectFromHost();
            if (Connection* watched = watchedConnection(socket)) {
                watched->lastActive = now;
                watched->headDue.reset();
                watched->requestDue.reset();
                watched->discardDue.reset();
            }
        }
        if (connections_.isEmpty())
            return;
        rx::TimePoint next = rx::TimePoint::max();
        for (auto it = connections_.cbegin(); it != connections_.cend(); ++it)
            next = std::min(next, due(it.key(), *it));
        checkBy(next);
    }

    QObject* http_;
    const int limit_;
    rx::SchedulerPtr scheduler_;
    QHash<QTcpSocket*, Connection> connections_;
    std::unique_ptr<Doorkeeper> doorkeeper_;
    // Answers not yet sent, on all connections together.
    qint64 unsent_ = 0;
    // Some connections are read no further until all together hold at most half the budget.
    bool pausedOverBudget_ = false;
    bool toldNoDiagnostics_ = false;
    bool heldMuch_ = false;
    rx::Disposable check_;
    rx::TimePoint checkAt_;
    rx::Disposable trim_;
};

// Whether the client asked to close the connection after this answer.
bool closeAsked(const QHttpServerRequest& request)
{
    for (const QByteArray& option : request.value("Connection").split(','))
        if (option.trimmed().compare("close", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A route whose connection is closed once its answer is sent, when the request asked for it.
class AnsweringRule : public QHttpServerRouterRule {
public:
    AnsweringRule(const QString& pathPattern, RouterHandler handler)
        : QHttpServerRouterRule(pathPattern, closing(std::move(handler)))
    {
    }
    AnsweringRule(const QString& pathPattern, QHttpServerRequest::Methods methods, RouterHandler handler)
        : QHttpServerRouterRule(pathPattern, methods, closing(std::move(handler)))
    {
    }

private:
    static RouterHandler closing(RouterHandler handler)
    {
        return [handler = std::move(handler)](const QRegularExpressionMatch& match, const QHttpServerRequest& request,
                                              QTcpSocket* socket) {
            handler(match, request, socket);
            // Sends what the answer left unsent first.
            if (closeAsked(request))
                socket->disconnectFromHost();
        };
    }
};

template<class... Args>
void addRoute(QHttpServer& server, Args&&... args)
{
    server.route<AnsweringRule>(std::forward<Args>(args)...);
}

// A rule that takes every request `refused` holds for, ahead of the routes.
class RefusedRequests final : public AnsweringRule {
public:
    RefusedRequests(const QString& pathPattern, std::function<bool(const QHttpServerRequest&)> refused,
                    RouterHandler handler)
        : AnsweringRule(pathPattern, std::move(handler)), refused_(std::move(refused))
    {
    }

protected:
    bool matches(const QHttpServerRequest& request, QRegularExpressionMatch* match) const override
    {
        return refused_(request) && QHttpServerRouterRule::matches(request, match);
    }

private:
    std::function<bool(const QHttpServerRequest&)> refused_;
};

} // namespace

CatalogueServer::CatalogueServer(Catalogue catalogue, QObject* parent)
    : QObject(parent), catalogue_(std::move(catalogue))
{
    addRoutes();
}

int CatalogueServer::connectionLimit()
{
    rlimit descriptors{};
    const rlim_t open = getrlimit(RLIMIT_NOFILE, &descriptors) == 0 ? descriptors.rlim_cur : 1024;
    // Some stay for the listening socket, picture files, the log and the libraries.
    constexpr rlim_t kept = 64;
    return int(std::clamp<rlim_t>(open > kept ? open - kept : 1, 1, 256));
}

quint16 CatalogueServer::listen(quint16 port)
{
    auto* tcp = new Connections(&server_, this);
    // The system's queue of connections not yet accepted is shared by all users: as long as the
    // system allows (it cuts what is asked to its bound), so that another user's flood, each
    // connection reset as it is taken, leaves room in it.
    tcp->setListenBacklogSize(std::numeric_limits<int>::max());
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        delete tcp;
        return 0;
    }
    server_.bind(tcp);
    tcp->openDoor();
    const quint16 bound = tcp->serverPort();
    baseUrl_ = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(bound));
    catalogue_.setBaseUrl(baseUrl_);
    return bound;
}

QString CatalogueServer::viewer(const QHttpServerRequest& request) const
{
    const QByteArray header = request.value("Authorization");
    const QByteArray prefix = "Bearer ";
    if (!header.startsWith(prefix))
        return {};
    const QString token = QString::fromUtf8(header.mid(prefix.size()).trimmed());
    return catalogue_.isAccount(token) ? token : QString();
}

void CatalogueServer::addRoutes()
{
    // The first rule: refused requests reach no route.
    server_.route<RefusedRequests>(
        QStringLiteral("/.*"),
        [this](const QHttpServerRequest& request) { return refusal(request, quint16(baseUrl_.port())).has_value(); },
        [this](const QHttpServerRequest& request) {
            return failure(Status::Forbidden, refusal(request, quint16(baseUrl_.port())).value_or(QString()));
        });
    addRoute(server_, "/api/v1/sections", Method::Get, [this](const QHttpServerRequest& request) {
        return QHttpServerResponse(catalogue_.sections(viewer(request)));
    });
    addRoute(server_, "/api/v1/sections/<arg>", Method::Get, [this](const QString& id, const QHttpServerRequest& request) {
        return found(catalogue_.section(id, viewer(request)));
    });
    addRoute(server_, "/api/v1/categories", Method::Get, [this](const QHttpServerRequest& request) {
        return QHttpServerResponse(catalogue_.categories(viewer(request)));
    });
    addRoute(server_, "/api/v1/categories/<arg>", Method::Get,
                  [this](const QString& id, const QHttpServerRequest& request) {
                      return found(catalogue_.category(id, viewer(request)));
                  });
    addRoute(server_, "/api/v1/collections/<arg>", Method::Get,
                  [this](const QString& id, const QHttpServerRequest& request) {
                      return found(catalogue_.collection(id, viewer(request)));
                  });
    addRoute(server_, "/api/v1/images/<arg>", Method::Get, [this](const QString& id, const QHttpServerRequest& request) {
        return found(catalogue_.image(id, viewer(request)));
    });
    addRoute(server_, "/api/v1/search", Method::Get, [this](const QHttpServerRequest& request) {
        return QHttpServerResponse(catalogue_.search(request.query().queryItemValue(
            QStringLiteral("query"), QUrl::FullyDecoded)));
    });
    addRoute(server_, "/api/v1/favorites", Method::Get, [this](const QHttpServerRequest& request) {
        const QString account = viewer(request);
        return account.isEmpty() ? unauthorized() : QHttpServerResponse(catalogue_.favorites(account));
    });
    // The collection as a change of its likes left it; the change is kept before it is told.
    const auto likesChanged = [this](Catalogue::Change change, const QString& id, const QString& account) {
        switch (change) {
        case Catalogue::Change::done:
            break;
        case Catalogue::Change::refused:
            return failure(Status::NotFound, QStringLiteral("unknown id"));
        case Catalogue::Change::notKept:
            return notKept();
        }
        return found(catalogue_.collection(id, account));
    };
    auto likeAll = [this, likesChanged](bool liked) {
        return [this, liked, likesChanged](const QString& id, const QHttpServerRequest& request) {
            const QString account = viewer(request);
            if (account.isEmpty())
                return unauthorized();
            return likesChanged(catalogue_.likeAll(account, id, liked), id, account);
        };
    };
    addRoute(server_, "/api/v1/collections/<arg>/like", Method::Put, likeAll(true));
    addRoute(server_, "/api/v1/collections/<arg>/like", Method::Delete, likeAll(false));
    addRoute(server_, "/api/v1/collections/<arg>/likes", Method::Post,
                  [this, likesChanged](const QString& id, const QHttpServerRequest& request) {
                      const QString account = viewer(request);
                      if (account.isEmpty())
                          return unauthorized();
                      QJsonParseError error;
                      const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
                      if (error.error != QJsonParseError::NoError || !document.isObject())
                          return failure(Status::BadRequest, QStringLiteral("the body must be a JSON object"));
                      const QJsonObject body = document.object();
                      const auto insert = textList(body.value(QStringLiteral("insert")));
                      const auto remove = textList(body.value(QStringLiteral("delete")));
                      if (!insert || !remove)
                          return failure(Status::BadRequest, QStringLiteral("insert and delete must list ids"));
                      return likesChanged(catalogue_.editLikes(account, id, *insert, *remove), id, account);
                  });
    addAccountRoutes();
    addRoute(server_, "/actions", Method::Post, [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        receiveAction(request.body()).write(std::move(responder));
    });
    addRoute(server_, "/pictures/<arg>/<arg>", Method::Get, [this](const QString& id, const QString& file) {
        const QString kind = file.endsWith(QLatin1String(".jpg")) ? file.chopped(4) : QString();
        const auto path = catalogue_.picturePath(id, kind);
        QFile picture(path.value_or(QString()));
        if (!path || !picture.open(QIODevice::ReadOnly))
            return failure(Status::NotFound, QStringLiteral("no such picture"));
        return QHttpServerResponse("image/jpeg", picture.readAll());
    });
    // Last: what no route takes is answered here, so that it too may close its connection.
    addRoute(server_, "/.*", [] { return failure(Status::NotFound, QStringLiteral("no such path")); });
}

namespace {

QHttpServerResponse html(const QString& page, Status status = Status::Ok)
{
    QHttpServerResponse response("text/html; charset=utf-8", page.toUtf8(), status);
    response.setHeader("Cache-Control", "no-store");
    // Not "no-referrer": under it a page's own form posts say "Origin: null", as forged ones do.
    response.setHeader("Referrer-Policy", "same-origin");
    return response;
}

// The fields of a posted form; none for a body that is too large.
std::optional<QUrlQuery> postedForm(const QHttpServerRequest& request)
{
    constexpr qsizetype maxFormSize = 16 * 1024;
    if (request.body().size() > maxFormSize)
        return std::nullopt;
    QByteArray body = request.body();
    body.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(body));
}

// The name and password of a posted form; none for a body that is too large or not a form.
std::optional<std::pair<QString, QString>> credentials(const QHttpServerRequest& request)
{
    const auto form = postedForm(request);
    if (!form)
        return std::nullopt;
    const QString name = form->queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded).trimmed();
    const QString password = form->queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    if (name.size() > 64 || password.size() > 256)
        return std::nullopt;
    return std::pair(name, password);
}

struct PasswordChange {
    QString current, fresh, again;
};

// The fields of a posted password change; none for a body that is too large or not a form.
std::optional<PasswordChange> passwordChange(const QHttpServerRequest& request)
{
    const auto form = postedForm(request);
    if (!form)
        return std::nullopt;
    const auto field = [&](const char* key) { return form->queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    PasswordChange change{field("current"), field("password"), field("again")};
    if (change.current.size() > 256 || change.fresh.size() > 256 || change.again.size() > 256)
        return std::nullopt;
    return change;
}

// A page that asks to try again once `wait` is over.
QHttpServerResponse slowed(const QString& page, std::chrono::seconds wait)
{
    auto response = html(page, Status::TooManyRequests);
    response.setHeader("Retry-After", QByteArray::number(qint64(wait.count())));
    return response;
}

// The answer to a request that may follow after the request's turn, once a hash is done: sent
// only on a connection still open, which it closes afterwards when the request asked.
class LaterAnswer {
public:
    LaterAnswer(QHttpServerResponder&& responder, const QHttpServerRequest& request)
        : responder_(std::make_shared<QHttpServerResponder>(std::move(responder))), socket_(responder_->socket()),
          close_(closeAsked(request))
    {
    }

    QPointer<QTcpSocket> socket() const { return socket_; }

    void operator()(const QHttpServerResponse& response) const
    {
        if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
            return;
        response.write(std::move(*responder_));
        if (close_)
            socket_->disconnectFromHost();
    }

private:
    std::shared_ptr<QHttpServerResponder> responder_;
    QPointer<QTcpSocket> socket_;
    bool close_;
};

} // namespace

void CatalogueServer::addAccountRoutes()
{
    namespace pages = account_pages;
    addRoute(server_, "/account/signin", Method::Get, [] { return html(pages::signIn()); });
    addRoute(server_, "/account/signup", Method::Get, [] { return html(pages::signUp()); });
    server_.route("/account/signin", Method::Post, [this](const QHttpServerRequest& request, QHttpServerResponder&& given) {
        const LaterAnswer send(std::move(given), request);
        const auto form = credentials(request);
        if (!form)
            return send(html(pages::signIn({}, QStringLiteral("Name or password too long.")), Status::BadRequest));
        // While a wait runs the password is not even checked, so guesses gain nothing.
        if (const auto wait = signInFailures_.wait(); wait.count() > 0)
            return send(slowed(pages::signIn(form->first, QStringLiteral("Too many failed attempts. Try again in %1 s.")
                                                              .arg(wait.count())),
                               wait));
        const QString name = form->first;
        const auto refused = [name] {
            return html(pages::signIn(name, QStringLiteral("Wrong name or password.")), Status::Unauthorized);
        };
        const QList<Catalogue::StoredPassword> accounts = catalogue_.passwordsNamed(name);
        if (accounts.isEmpty() || form->second.isEmpty()) {
            signInFailures_.failed();
            return send(refused());
        }
        auto token = std::make_shared<std::optional<QString>>();
        const bool queued = passwords_.run(
            [accounts, password = form->second, token] { *token = Catalogue::matchingAccount(accounts, password); },
            [this, token, refused, send] {
                signInFailures_.end(!*token);
                const auto welcome = [&] {
                    return html(pages::signedIn(QStringLiteral("tokenSignin"), **token, catalogue_.accountName(**token)));
                };
                send(*token ? welcome() : refused());
            });
        if (!queued)
            return send(slowed(pages::signIn(name, QStringLiteral("Too many sign-ins at once. Try again in 1 s.")),
                               std::chrono::seconds(1)));
        signInFailures_.begin();
    });
    server_.route("/account/signup", Method::Post, [this](const QHttpServerRequest& request, QHttpServerResponder&& given) {
        const LaterAnswer send(std::move(given), request);
        const auto form = credentials(request);
        if (!form)
            return send(html(pages::signUp({}, QStringLiteral("Name or password too long.")), Status::BadRequest));
        const QString name = form->first;
        const auto full = [name] {
            return html(pages::signUp(name, QStringLiteral("No more accounts can be made.")),
                        Status::ServiceUnavailable);
        };
        if (!catalogue_.acceptsSignUps())
            return send(full());
        const auto slowedBy = [name](std::chrono::seconds wait) {
            return slowed(pages::signUp(name, QStringLiteral("Too many sign-ups. Try again in %1 s.").arg(wait.count())),
                          wait);
        };
        if (const auto wait = signUps_.wait(); wait.count() > 0)
            return send(slowedBy(wait));
        const auto refused = [name] {
            return html(pages::signUp(name, QStringLiteral("Choose another name, and a password.")), Status::BadRequest);
        };
        if (!catalogue_.maySignUp(name, form->second)) {
            // Counted whether it makes an account or not.
            signUps_.failed();
            return send(refused());
        }
        auto hash = std::make_shared<QString>();
        const bool queued = passwords_.run(
            [password = form->second, hash] { *hash = hashPassword(password); },
            [this, name, hash, full, refused, send] {
                // Other sign-ups may have taken the room or the name meanwhile.
                if (!catalogue_.acceptsSignUps())
                    return send(full());
                QString token;
                switch (catalogue_.signUpHashed(name, *hash, token)) {
                case Catalogue::Change::done:
                    return send(html(pages::signedIn(QStringLiteral("tokenSignup"), token, catalogue_.accountName(token))));
                case Catalogue::Change::refused:
                    return send(refused());
                case Catalogue::Change::notKept:
                    return send(html(pages::signUp(name, QStringLiteral("The account could not be kept. Try again later.")),
                                     Status::InternalServerError));
                }
            });
        if (!queued)
            return send(slowedBy(std::chrono::seconds(1)));
        signUps_.failed();
    });
    // The token arrives as a cookie, never in the address.
    const auto signedInAccount = [this](const QHttpServerRequest& request) {
        const QString token = pages::cookie(request.value("Cookie"), pages::cookieName);
        return !token.isEmpty() && catalogue_.isAccount(token) ? token : QString();
    };
    addRoute(server_, "/account/account", Method::Get, [this, signedInAccount](const QHttpServerRequest& request) {
        const QString token = signedInAccount(request);
        return token.isEmpty() ? html(pages::signIn()) : html(pages::profile(catalogue_.accountName(token)));
    });
    addRoute(server_, "/account/password", Method::Get, [this, signedInAccount](const QHttpServerRequest& request) {
        const QString token = signedInAccount(request);
        return token.isEmpty() ? html(pages::signIn()) : html(pages::changePassword(catalogue_.accountName(token)));
    });
    // A wrong current password counts as a failed sign-in of the user that sent it.
    server_.route("/account/password", Method::Post,
                  [this, signedInAccount](const QHttpServerRequest& request, QHttpServerResponder&& given) {
        const LaterAnswer send(std::move(given), request);
        const QString token = signedInAccount(request);
        if (token.isEmpty())
            return send(html(pages::signIn(), Status::Unauthorized));
        const QString name = catalogue_.accountName(token);
        const auto page = [name](const QString& error, Status status) {
            return html(pages::changePassword(name, error), status);
        };
        const auto form = passwordChange(request);
        if (!form)
            return send(page(QStringLiteral("Password too long."), Status::BadRequest));
        if (form->fresh.isEmpty())
            return send(page(QStringLiteral("Choose a new password."), Status::BadRequest));
        if (form->fresh != form->again)
            return send(page(QStringLiteral("The new passwords differ."), Status::BadRequest));
        if (const auto wait = signInFailures_.wait(); wait.count() > 0)
            return send(slowed(pages::changePassword(name, QStringLiteral("Too many failed attempts. Try again in %1 s.")
                                                               .arg(wait.count())),
                               wait));
        const auto wrong = [page] { return page(QStringLiteral("Wrong password."), Status::Unauthorized); };
        const QString hash = catalogue_.passwordHash(token);
        if (hash.isEmpty() || form->current.isEmpty()) {
            signInFailures_.failed();
            return send(wrong());
        }
        auto fresh = std::make_shared<QString>();
        const bool queued = passwords_.run(
            [hash, current = form->current, wanted = form->fresh, fresh] {
                if (passwordMatches(hash, current))
                    *fresh = hashPassword(wanted);
            },
            [this, token, fresh, page, wrong, send] {
                signInFailures_.end(fresh->isEmpty());
                if (fresh->isEmpty())
                    return send(wrong());
                QString renewed = token;
                switch (catalogue_.changePassword(renewed, *fresh)) {
                case Catalogue::Change::done:
                    return send(html(pages::passwordChanged()));
                case Catalogue::Change::refused:
                    // Changed or ended meanwhile: this sign-in is over.
                    return send(html(pages::signIn(), Status::Unauthorized));
                case Catalogue::Change::notKept:
                    return send(page(QStringLiteral("The new password could not be kept. Try again later."),
                                     Status::InternalServerError));
                }
            });
        if (!queued)
            return send(slowed(pages::changePassword(name, QStringLiteral("Too many sign-ins at once. Try again in 1 s.")),
                               std::chrono::seconds(1)));
        signInFailures_.begin();
    });
}

QHttpServerResponse CatalogueServer::receiveAction(const QByteArray& body)
{
    constexpr qsizetype maxActionSize = 64 * 1024;
    if (body.size() > maxActionSize)
        return failure(Status::PayloadTooLarge, QStringLiteral("an event is at most 64 KiB"));
    QByteArray line;
    {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (!document.isObject())
            return failure(Status::BadRequest, QStringLiteral("an event is one JSON object"));
        line = document.toJson(QJsonDocument::Compact);
    }
    if (!analyticsLog_.isEmpty())
        appendToLog(line + '\n');
    keep(std::move(line));
    return QHttpServerResponse(QJsonObject{}, Status::Created);
}

QList<QJsonObject> CatalogueServer::actions() const
{
    QList<QJsonObject> events;
    events.reserve(actions_.size());
    for (const QByteArray& line : actions_)
        events.append(QJsonDocument::fromJson(line).object());
    return events;
}

void CatalogueServer::keep(QByteArray line)
{
    // The parsed form of an event may take many times its text; the text is what stays.
    line.squeeze();
    keptBytes_ += line.size() + keptActionOverhead;
    actions_.append(std::move(line));
    while (actions_.size() > maxKeptActions || keptBytes_ > maxKeptActionBytes) {
        keptBytes_ -= actions_.first().size() + keptActionOverhead;
        actions_.removeFirst();
    }
}

void CatalogueServer::appendToLog(const QByteArray& line)
{
    if (QFileInfo(analyticsLog_).size() + line.size() > maxLogSize) {
        const QString previous = analyticsLog_ + QStringLiteral(".1");
        QFile::remove(previous);
        if (!QFile::rename(analyticsLog_, previous))
            console(QStringLiteral("cannot move %1 to %2").arg(analyticsLog_, previous));
    }
    QFile log(analyticsLog_);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(line) < 0)
        console(QStringLiteral("cannot append to %1: %2").arg(analyticsLog_, log.errorString()));
}

} // namespace velora::catalogue
