#pragma once

#include "Catalogue.h"
#include "FailureThrottle.h"
#include "PasswordWork.h"

#include <QHttpServer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <chrono>

#include <unistd.h>

namespace velora::catalogue {

// Serves one catalogue over the documented protocol on the loopback interface only, to requests
// that name it by a loopback address (see RequestGuard.h).
class CatalogueServer : public QObject {
public:
    explicit CatalogueServer(Catalogue catalogue, QObject* parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, or 0 when it is taken.
    quint16 listen(quint16 port);
    QUrl baseUrl() const { return baseUrl_; }

    // The service answers the user it runs as only: the kernel names the user whose process made
    // the client side of each connection, and a connection of anyone else (another id, a
    // subordinate id of this user's range included, or one whose client side no process holds)
    // is reset as it is accepted, before a byte of it is read. The program never sends to a port
    // of this computer that another user serves, and every user runs a service of its own. Threads
    // of their own do only this, so that a flood of another user's connections never waits behind
    // the serving thread; the first such connection is said once on the console.

    // What the server holds is bounded whatever its own user's processes do (docs/catalogue-api.md
    // gives the figures). A request, head and body together, is at most this; a larger one is
    // answered 431 (head) or 413 (body) at once and its connection closed once the client has sent
    // the rest, or the second after the answer is sent, whichever comes first.
    static constexpr qint64 maxRequestSize = 256 * 1024;
    static constexpr std::chrono::seconds discardTimeout{5};
    // Answers not yet sent. A connection holding more than the first is read no further until its
    // client has read half. While all connections together hold more than the second, none of them
    // that still holds some is read, until they hold half of it. Past the third, the connection
    // holding the most is reset.
    static constexpr qint64 connectionUnsentBudget = 4 * 1024 * 1024;
    static constexpr qint64 unsentBudget = 32 * 1024 * 1024;
    static constexpr qint64 mostUnsent = 48 * 1024 * 1024;
    // What the system holds of a connection's answers, sent and not yet acknowledged or waiting to
    // be sent, in its own accounting: set on each connection, so that answers left unread stay
    // bounded in the system as they do here.
    static constexpr int systemSendBuffer = 128 * 1024;
    // A connection that moves no byte for the first (a read of its client seen at the send deadline
    // counts) is closed, as is one whose request head is not
    // whole the second after its first byte (empty lines before it count as its bytes), or whose
    // request is not whole by then and a second for each minBodyRate bytes of body it declares.
    static constexpr std::chrono::seconds idleTimeout{30};
    static constexpr std::chrono::seconds headTimeout{10};
    static constexpr qint64 minBodyRate = 16 * 1024;
    // A connection whose answer waits, here or in the system's buffer, and whose client reads
    // nothing of it for this long is reset. What is measured is what the client's process has read
    // from its socket, as the kernel counts it (received less what waits in its buffer): a steady
    // slow reader moves it with each read, though its window opens only once its buffer has room for
    // much and the bytes the system hands on stand still meanwhile. The kernel is asked only when
    // the deadline comes, sendTimeout after a byte last moved (bytes handed to the system, an answer
    // begun, a read seen at such a look), and what it tells is compared with what it told at the
    // look before: so a client that stops reading is reset 10 to 20 s after the last byte moved.
    // The program reads its answers as they come; one that reads nothing for so long on loopback
    // has stopped. Where the kernel lists no client side, or cannot be asked (said once on the
    // console), the bytes its side took from the system's buffer are measured instead.
    static constexpr std::chrono::seconds sendTimeout{10};
    // Open connections at most: 256, fewer where the descriptor limit is lower. A newcomer beyond
    // closes a connection that holds no work begun (one that never sent a byte, then a request not
    // whole slowRequest after its first byte, then the longest idle between requests), or is closed
    // at once where there is none. Bytes come and not yet read, a request under way and not slow,
    // and an answer not all sent are work begun.
    static int connectionLimit();
    static constexpr std::chrono::seconds slowRequest{2};
    // The server ends a connection for misconduct (an answer not read, a budget passed, a request
    // too large, a newcomer beyond the table) with a reset: the system keeps nothing of it to send.

    // Events kept in memory, the latest ones: at most so many, and at most so many bytes as they
    // are kept (each its compact JSON text), so that what an event's text grows to once parsed
    // counts for nothing. Its text is counted with a fixed part for its keeping.
    static constexpr qsizetype maxKeptActions = 1000;
    static constexpr qint64 maxKeptActionBytes = 4 * 1024 * 1024;
    static constexpr qint64 keptActionOverhead = 64;
    // A log that would grow past this is moved to "<log>.1", replacing the one there, and begun anew.
    static constexpr qint64 maxLogSize = 4 * 1024 * 1024;

    // Analytics events received at "actions", oldest first: those kept.
    QList<QJsonObject> actions() const;
    // Also appends each event, one compact JSON line, to `path`.
    void setAnalyticsLog(const QString& path) { analyticsLog_ = path; }

private:
    void addRoutes();
    // The account site: sign-in, sign-up, the profile and its password change, whose messages the
    // program reads. A sign-in, sign-up or password change is answered once its password hash has
    // run on passwords_, or at once with 429 while PasswordWork::most are there already.
    void addAccountRoutes();
    QHttpServerResponse receiveAction(const QByteArray& body);
    void keep(QByteArray line);
    void appendToLog(const QByteArray& line);
    // The account token of the request when it names a known account, else empty.
    QString viewer(const QHttpServerRequest& request) const;

    // A child, so that its connections are found among this object's children.
    QHttpServer server_{this};
    Catalogue catalogue_;
    QUrl baseUrl_;
    // Each kept event's compact JSON text, and what they count together.
    QList<QByteArray> actions_;
    qint64 keptBytes_ = 0;
    QString analyticsLog_;
    // The user the service runs as, the only one it answers.
    const uint ownUser_ = geteuid();
    // Failed sign-ins, whatever account or address: guesses spread over addresses or names are as
    // slow as any.
    FailureThrottle signInFailures_;
    // Sign-ups, each one counted: it makes an account or tells that a name is taken.
    FailureThrottle signUps_;
    // The hashes of sign-ins and sign-ups, off the serving thread.
    PasswordWork passwords_{this};
};

} // namespace velora::catalogue
