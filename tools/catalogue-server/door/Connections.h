#pragma once

#include "foundation/Doorkeeper.h"

#include "rx/Disposable.h"
#include "rx/Scheduler.h"

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velora::catalogue::detail {

// Hands each accepted connection to the HTTP server and bounds what the server holds for all of
// them, as ConnectionBounds.h says. The HTTP server takes one request at a time from a socket's read
// buffer, inside a transaction it commits once the request is whole; a slot before its own sees
// what a request brings, one after it what the HTTP server took and what the answer left unsent.
// Deadlines run on the main scheduler's clock with one timer for all connections, set for the
// nearest, so that no request leaves a timer behind and an idle server sleeps. The listener's own
// accepting stays paused: the doorkeeper takes its connections.
class Connections final : public QTcpServer {
public:
    Connections(QObject* http, QObject* parent);
    ~Connections() override;

    // Once listening and bound to the HTTP server. Throws velora::Error where the door cannot be
    // opened (Doorkeeper.h).
    void openDoor();

    // Closes the door and hands the HTTP server no further request; once `answersPending` no
    // longer holds, each connection is closed as soon as its answers are sent, and those still
    // open `grace` after the stop began are reset. `stopped` follows once none is left.
    void stop(std::function<bool()> answersPending, rx::Duration grace, std::function<void()> stopped);

    // While an answer of the connection is still to come (held, until as many let it go), the HTTP
    // server is handed no further request of it, so that its answers leave in the order of its
    // requests; meanwhile its reading stays paused.
    void holdRequests(QTcpSocket* socket, bool held);

protected:
    // Should the listener ever accept on its own, the same rule holds.
    void incomingConnection(qintptr descriptor) override;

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
        // Answers of its requests still to come (holdRequests).
        int answersToCome = 0;
    };
    // A paused connection's read buffer: too small for a request.
    static constexpr qint64 kPausedReading = 1;
    // After a refusal the client may still be sending its request; so much more is read and dropped.
    static constexpr qint64 kMostDiscarded = 16 * 1024 * 1024;

    void admit(int descriptor);
    Connection* watchedConnection(QTcpSocket* socket);
    void beforeServer(QTcpSocket* socket);
    void afterServer(QTcpSocket* socket);
    void written(QTcpSocket* socket, qint64 bytes);

    // Scans the bytes come since the last read for the end of the head: an empty line after a
    // line of its own. Empty lines before the head are skipped, as the HTTP server skips them.
    bool readHead(QTcpSocket* socket, Connection& c);

    // The body's length a head gives, if it gives one the HTTP server takes.
    static std::optional<qint64> contentLength(const QByteArray& head);

    // Answers at once and closes without resetting a client still sending its request: the rest is
    // read and dropped, and the connection closed once the request is over or, when its end is
    // unknown, half-closed once the answer is sent.
    void refuse(QTcpSocket* socket, Connection& c, const QByteArray& status);

    // The request read from its first byte: closes once it is over.
    void discard(QTcpSocket* socket, Connection& c);
    bool holdsTooMuch(const Connection& c) const;
    bool mayResume(const Connection& c) const;

    // The HTTP server goes on with the requests in the read buffer; a transaction of ours, read to
    // its end, hides them from it.
    void pause(QTcpSocket* socket, Connection& c);
    void resume(QTcpSocket* socket, Connection& c);

    // Once all together hold at most half the budget, those paused over it are read again.
    void resumeWithinBudget();
    void count(QTcpSocket* socket, Connection& c);

    // The allocator keeps the pages that many answers took once they are freed: handed back a
    // while after the last is sent, when their connections are deleted too.
    void trimOnceSent();

    // Answers read before reading paused may still take the total past mostUnsent: the connection
    // holding the most gives way.
    void dropPastMostUnsent(QTcpSocket* current);

    // Ends the connection at once, the system keeping nothing of it still to send: the client sees
    // a reset.
    static void resetNow(QTcpSocket* socket);
    void reset(QTcpSocket* socket);

    // Forgets the connection at once and resets it once the HTTP server is done with it, taking no
    // further request meanwhile.
    void drop(QTcpSocket* socket);
    void forget(QTcpSocket* socket);

    // Closes a connection that holds no work begun, for a newcomer beyond the table: one that
    // never sent a byte, then a request still not whole slowRequest after its first byte, the one
    // begun first, then one between requests with nothing left to send, the longest idle. Whether
    // there was one.
    bool makeRoom();

    // Where a connection comes among those to close for a newcomer, the lowest first; none for one
    // whose work has begun: bytes waiting to be read, here or in the system's buffer, a request
    // under way and not slow, or an answer not all sent.
    std::optional<std::pair<int, rx::TimePoint>> closingRank(QTcpSocket* socket, const Connection& c,
                                                               rx::TimePoint now) const;

    // Bytes in the system's buffer not yet read; a connection it cannot tell counts as having some.
    static int unread(QTcpSocket* socket);

    // Bytes in the system's buffer the client's side has not taken; -1 where it cannot tell.
    static int queued(QTcpSocket* socket);
    static bool sentAll(QTcpSocket* socket) { return queued(socket) == 0; }

    // Whether an answer waits, here or in the system's buffer.
    static bool answerWaits(QTcpSocket* socket, const Connection& c) { return c.unsent > 0 || !sentAll(socket); }

    // What the client has read, as the system counts it: its window may stay shut while it reads,
    // as the window opens only once its buffer has room for much. Where the system lists no client
    // side, what the client's side took from the system's buffer.
    qint64 readByClient(QTcpSocket* socket, const Connection& c);

    // At the send deadline: a client that read since a byte last moved has moved bytes, so neither
    // this deadline nor the idle one has come.
    void lookAtAnswer(QTcpSocket* socket, Connection& c, rx::TimePoint now);
    static bool stalled(QTcpSocket* socket, const Connection& c, rx::TimePoint now);
    static rx::TimePoint due(QTcpSocket* socket, const Connection& c);
    void checkBy(rx::TimePoint time);

    // Closes connections idle or late with their head; one still closing, its answers unread, a
    // deadline later is dropped, as is one whose answer has not moved for sendTimeout.
    void closeExpired();

    // While stopping: closes what may be closed, and ends the stop once nothing is left.
    void closeForStop();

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
    // While stopping: whether answers are still to come, and what follows once every connection is gone.
    std::function<bool()> answersPending_;
    std::function<void()> stopped_;
    rx::Disposable stopCheck_;
    rx::TimePoint stopDue_;
    rx::Disposable check_;
    rx::TimePoint checkAt_;
    rx::Disposable trim_;
};

} // namespace velora::catalogue::detail
