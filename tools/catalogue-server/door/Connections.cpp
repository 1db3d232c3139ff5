#include "Connections.h"

#include "ConnectionBounds.h"

#include "foundation/ConnectionReset.h"
#include "foundation/Console.h"
#include "foundation/HandedDescriptor.h"
#include "foundation/SocketOwner.h"
#include "rx/Schedulers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <linux/sockios.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velora::catalogue::detail {

Connections::Connections(QObject* http, QObject* parent)
    : QTcpServer(parent), http_(http), limit_(ConnectionBounds::connectionLimit()),
      scheduler_(rx::Schedulers::mainAsync())
{
}

Connections::~Connections()
{
    doorkeeper_.reset();
    check_.dispose();
    trim_.dispose();
    stopCheck_.dispose();
}

void Connections::openDoor()
{
    pauseAccepting();
    Doorkeeper::Rules rules;
    rules.owner = uint(::geteuid());
    rules.inFlight = limit_;
    rules.othersLine = QStringLiteral("a connection of user %1 was closed unread: this service answers user %2 only, and "
                                      "closes every other user's connection so, said this once");
    doorkeeper_ = std::make_unique<Doorkeeper>(
        int(socketDescriptor()), std::move(rules), [this](int descriptor) {
            auto handed = std::make_shared<HandedDescriptor>(descriptor);
            QMetaObject::invokeMethod(this, [this, handed] {
                // A connection the door took as it closed is reset, never served.
                if (!doorkeeper_)
                    return;
                doorkeeper_->taken();
                admit(handed->take());
            }, Qt::QueuedConnection);
        });
}

void Connections::stop(std::function<bool()> answersPending, rx::Duration grace, std::function<void()> stopped)
{
    doorkeeper_.reset();
    close();
    answersPending_ = std::move(answersPending);
    stopped_ = std::move(stopped);
    stopDue_ = scheduler_->now() + grace;
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
        disconnect(it.key(), &QIODevice::readyRead, http_, nullptr);
    closeForStop();
}

void Connections::holdRequests(QTcpSocket* socket, bool held)
{
    Connection* watched = watchedConnection(socket);
    if (!watched)
        return;
    Connection& c = *watched;
    c.answersToCome += held ? 1 : -1;
    if (c.state == State::paused && mayResume(c))
        resume(socket, c);
}

void Connections::closeForStop()
{
    stopCheck_.dispose();
    if (!stopped_)
        return;
    const bool late = scheduler_->now() >= stopDue_;
    if (late || !answersPending_()) {
        // A socket closes once what it holds is written; one whose client reads nothing stays.
        const QList<QTcpSocket*> open = connections_.keys();
        for (QTcpSocket* socket : open) {
            if (late)
                reset(socket);
            else if (socket->state() == QAbstractSocket::ConnectedState)
                socket->disconnectFromHost();
        }
    }
    if (connections_.isEmpty()) {
        std::exchange(stopped_, {})();
        return;
    }
    // Answers, hashes and closes have no one signal in common: looked at again shortly.
    stopCheck_ = scheduler_->scheduleAfter(std::min<rx::Duration>(std::chrono::milliseconds(50), stopDue_ - scheduler_->now()),
                                           [this] {
                                               stopCheck_ = rx::Disposable();
                                               closeForStop();
                                           });
}

void Connections::admit(int descriptor)
{
    // The system doubles what is asked, for its own accounting.
    const int buffer = ConnectionBounds::systemSendBuffer / 2;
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
    socket->setReadBufferSize(ConnectionBounds::maxRequestSize);
    connect(socket, &QIODevice::readyRead, this, [this, socket] { beforeServer(socket); });
    connect(socket, &QIODevice::bytesWritten, this, [this, socket](qint64 bytes) { written(socket, bytes); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { forget(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    Connection& c = connections_[socket];
    c.lastActive = scheduler_->now();
    c.lastMoved = c.lastActive;
    checkBy(c.lastActive + ConnectionBounds::idleTimeout);
    // The HTTP server takes it at once, connecting its own slots; taking it resumes the
    // listener's own accepting, which stays paused.
    addPendingConnection(socket);
    pauseAccepting();
    connect(socket, &QIODevice::readyRead, this, [this, socket] { afterServer(socket); });
}

void Connections::incomingConnection(qintptr descriptor)
{
    pauseAccepting();
    if (doorkeeper_ && doorkeeper_->admits(int(descriptor)))
        admit(int(descriptor));
    else
        resetDescriptor(int(descriptor));
}

Connections::Connection* Connections::watchedConnection(QTcpSocket* socket)
{
    const auto it = connections_.find(socket);
    return it == connections_.end() ? nullptr : &*it;
}

void Connections::beforeServer(QTcpSocket* socket)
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
    if (c.state == State::paused) {
        // What comes while paused joins our transaction, hidden from the HTTP server: read now, it
        // would be read again once the transaction is rolled back.
        socket->skip(socket->bytesAvailable());
        return;
    }
    if (c.availableBefore == 0)
        return;
    if (!c.inRequest) {
        if (holdsTooMuch(c)) {
            pause(socket, c);
            return;
        }
        c.inRequest = true;
        c.requestBegun = scheduler_->now();
        c.headDue = c.requestBegun + ConnectionBounds::headTimeout;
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
        if (c.size > ConnectionBounds::maxRequestSize) {
            refuse(socket, c, "413 Payload Too Large");
            return;
        }
        // A body of unknown length may be as long as a request may be.
        const qint64 body = (c.size >= 0 ? c.size : ConnectionBounds::maxRequestSize) - c.headSize;
        c.requestDue = c.requestBegun + ConnectionBounds::headTimeout +
                       std::chrono::duration_cast<rx::Duration>(std::chrono::duration<double>(
                           double(body) / double(ConnectionBounds::minBodyRate)));
    }
}

void Connections::afterServer(QTcpSocket* socket)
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
    } else if (c.taken >= ConnectionBounds::maxRequestSize) {
        // The read buffer is full and the request still not whole.
        refuse(socket, c, c.headSize < 0 ? "431 Request Header Fields Too Large" : "413 Payload Too Large");
        return;
    } else if (c.headDue) {
        checkBy(*c.headDue);
    } else if (c.requestDue) {
        checkBy(*c.requestDue);
    }
    count(socket, c);
    // The request taken waits for its answer: the next is taken once it is sent.
    if (c.answersToCome > 0)
        pause(socket, c);
    dropPastMostUnsent(socket);
}

void Connections::written(QTcpSocket* socket, qint64 bytes)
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
        c.discardDue = scheduler_->now() + ConnectionBounds::discardTimeout;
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

bool Connections::readHead(QTcpSocket* socket, Connection& c)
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
        if (c.head.size() >= ConnectionBounds::maxRequestSize)
            break;
    }
    return false;
}

std::optional<qint64> Connections::contentLength(const QByteArray& head)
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

void Connections::refuse(QTcpSocket* socket, Connection& c, const QByteArray& status)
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
         QStringLiteral("a request is at most %1 KiB").arg(ConnectionBounds::maxRequestSize / 1024)}})
                                .toJson(QJsonDocument::Compact);
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    count(socket, c);
    discard(socket, c);
}

void Connections::discard(QTcpSocket* socket, Connection& c)
{
    c.discarded += socket->skip(socket->bytesAvailable());
    if (c.size >= 0 && c.discarded >= c.size)
        socket->disconnectFromHost();
    else if (c.discarded > kMostDiscarded)
        drop(socket);
}

bool Connections::holdsTooMuch(const Connection& c) const
{
    return c.unsent > ConnectionBounds::connectionUnsentBudget || (c.unsent > 0 && unsent_ > ConnectionBounds::unsentBudget);
}

bool Connections::mayResume(const Connection& c) const
{
    if (c.answersToCome > 0)
        return false;
    return c.unsent == 0 || (c.unsent <= ConnectionBounds::connectionUnsentBudget / 2 &&
                             unsent_ <= ConnectionBounds::unsentBudget / 2);
}

void Connections::pause(QTcpSocket* socket, Connection& c)
{
    c.state = State::paused;
    pausedOverBudget_ = pausedOverBudget_ || unsent_ > ConnectionBounds::unsentBudget;
    socket->setReadBufferSize(kPausedReading);
    if (!socket->isTransactionStarted())
        socket->startTransaction();
    socket->skip(socket->bytesAvailable());
}

void Connections::resume(QTcpSocket* socket, Connection& c)
{
    c.state = State::reading;
    socket->rollbackTransaction();
    socket->setReadBufferSize(ConnectionBounds::maxRequestSize);
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(socket, [socket] {
            if (socket->state() == QAbstractSocket::ConnectedState)
                emit socket->readyRead();
        }, Qt::QueuedConnection);
}

void Connections::resumeWithinBudget()
{
    if (!pausedOverBudget_ || unsent_ > ConnectionBounds::unsentBudget / 2)
        return;
    pausedOverBudget_ = false;
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
        if (it->state == State::paused && mayResume(*it))
            resume(it.key(), *it);
}

void Connections::count(QTcpSocket* socket, Connection& c)
{
    const qint64 unsent = socket->bytesToWrite();
    // An answer begun while none waits counts as a move.
    if (c.unsent == 0 && unsent > 0 && queued(socket) == 0) {
        c.lastMoved = scheduler_->now();
        checkBy(c.lastMoved + ConnectionBounds::sendTimeout);
    }
    unsent_ += unsent - c.unsent;
    c.unsent = unsent;
    heldMuch_ = heldMuch_ || unsent_ > ConnectionBounds::connectionUnsentBudget;
    trimOnceSent();
}

void Connections::trimOnceSent()
{
    if (!heldMuch_ || unsent_ > 0 || !trim_.isDisposed())
        return;
    heldMuch_ = false;
    trim_ = scheduler_->scheduleAfter(std::chrono::seconds(1), [this] {
        trim_ = rx::Disposable();
        malloc_trim(0);
    });
}

void Connections::dropPastMostUnsent(QTcpSocket* current)
{
    while (unsent_ > ConnectionBounds::mostUnsent) {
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

void Connections::resetNow(QTcpSocket* socket)
{
    resetOnClose(int(socket->socketDescriptor()));
    socket->abort();
}

void Connections::reset(QTcpSocket* socket)
{
    resetNow(socket);
    forget(socket);
}

void Connections::drop(QTcpSocket* socket)
{
    disconnect(socket, &QIODevice::readyRead, http_, nullptr);
    forget(socket);
    QMetaObject::invokeMethod(socket, [socket] { resetNow(socket); }, Qt::QueuedConnection);
}

void Connections::forget(QTcpSocket* socket)
{
    const auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    unsent_ -= it->unsent;
    connections_.erase(it);
    resumeWithinBudget();
    trimOnceSent();
}

bool Connections::makeRoom()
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

std::optional<std::pair<int, rx::TimePoint>> Connections::closingRank(QTcpSocket* socket, const Connection& c,
                                                           rx::TimePoint now) const
{
    if (c.state != State::reading || c.unsent > 0 || unread(socket) > 0)
        return std::nullopt;
    if (c.inRequest) {
        if (now - c.requestBegun < ConnectionBounds::slowRequest)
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

int Connections::unread(QTcpSocket* socket)
{
    int waiting = 0;
    return ::ioctl(int(socket->socketDescriptor()), FIONREAD, &waiting) == 0 ? waiting : 1;
}

int Connections::queued(QTcpSocket* socket)
{
    int queued = 0;
    return ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &queued) == 0 ? queued : -1;
}

qint64 Connections::readByClient(QTcpSocket* socket, const Connection& c)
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

void Connections::lookAtAnswer(QTcpSocket* socket, Connection& c, rx::TimePoint now)
{
    if (!answerWaits(socket, c) || now < c.lastMoved + ConnectionBounds::sendTimeout)
        return;
    const qint64 read = readByClient(socket, c);
    if (read != c.read) {
        c.read = read;
        c.lastMoved = now;
        c.lastActive = now;
    }
}

bool Connections::stalled(QTcpSocket* socket, const Connection& c, rx::TimePoint now)
{
    return answerWaits(socket, c) && c.lastMoved + ConnectionBounds::sendTimeout <= now;
}

rx::TimePoint Connections::due(QTcpSocket* socket, const Connection& c)
{
    rx::TimePoint due = c.lastActive + ConnectionBounds::idleTimeout;
    if (answerWaits(socket, c))
        due = std::min(due, c.lastMoved + ConnectionBounds::sendTimeout);
    for (const auto& deadline : {c.headDue, c.requestDue, c.discardDue})
        if (deadline)
            due = std::min(due, *deadline);
    return due;
}

void Connections::checkBy(rx::TimePoint time)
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

void Connections::closeExpired()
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

} // namespace velora::catalogue::detail
