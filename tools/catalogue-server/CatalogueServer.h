#pragma once

#include "Catalogue.h"
#include "FailureThrottle.h"
#include "PasswordWork.h"

#include <QHash>
#include <QHttpServer>
#include <QJsonObject>
#include <QList>
#include <QSet>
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

    // What the server holds is bounded whatever its clients do (docs/catalogue-api.md gives the
    // figures). A request, head and body together, is at most this; a larger one is answered 431
    // (head) or 413 (body) at once and its connection closed once the client has sent the rest, or
    // the second after the answer is sent, whichever comes first.
    static constexpr qint64 maxRequestSize = 256 * 1024;
    static constexpr std::chrono::seconds discardTimeout{5};
    // Answers not yet sent. A connection holding more than the first is read no further until its
    // client has read half. The second is divided by user as connection places are (unsentShare):
    // while the connections of one user together hold more than its part, none of them that still
    // holds some is read, until the user holds half its part. Past the third, all users together,
    // the user holding the most gives way (it then holds more than its part of it): its connections
    // holding the most are reset. So one user's unread answers slow and cut only that user's.
    static constexpr qint64 connectionUnsentBudget = 4 * 1024 * 1024;
    static constexpr qint64 unsentBudget = 32 * 1024 * 1024;
    static constexpr qint64 mostUnsent = 48 * 1024 * 1024;
    // One user's part of unsentBudget while `users` users hold connections: shared as connection
    // places are, half at most.
    static qint64 unsentShare(int users);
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
    // much and the bytes the system hands on stand still meanwhile. It is looked at once the
    // deadline comes, sendTimeout after a byte last moved (bytes handed to the system, an answer
    // begun, a read seen at a look), so a client that stops reading is reset 10 to 20 s after its
    // last read. The program reads its answers as they come; one that reads nothing for so long on
    // loopback has stopped. Where the kernel lists no client side, the bytes its side took from the
    // system's buffer are measured instead.
    static constexpr std::chrono::seconds sendTimeout{10};
    // Open connections at most: 256, fewer where the descriptor limit is lower.
    static int connectionLimit();
    // Open connections of one user (whose process made the client side) at most, while `users`
    // users hold some, the newcomer's counted: the limit shared among them, half of it at most.
    // A newcomer beyond closes one of that user's connections that holds no work begun (one that
    // never sent a byte, then a request not whole slowRequest after its first byte, then the
    // longest idle between requests), or is closed at once where there is none. Bytes come and
    // not yet read, a request under way and not slow, and an answer not all sent are work begun.
    // When the table is full before the newcomer's user holds its share, the user holding the most
    // gives way: a connection without work begun as above, else its longest idle, work begun or not.
    static int connectionShare(int users);
    static constexpr std::chrono::seconds slowRequest{2};
    // The server ends a connection for misconduct (an answer not read, a budget passed, a request
    // too large, a user beyond its share) with a reset: the system keeps nothing of it to send.

    // Connections the system may hold for the server before it accepts them (fewer where the
    // system's own bound is lower).
    static constexpr int acceptQueue = 1024;

    // Events kept in memory, the latest ones. Divided by user (whose process made the connection):
    // once they are all held, the user holding the most gives way, its oldest event going (the one
    // posting, on a tie). So each user keeps at least its latest events up to this divided among
    // the users holding some, whatever others post, and a user alone keeps them all.
    static constexpr qsizetype maxKeptActions = 1000;
    // A log that would grow past this is moved to "<log>.1", replacing the one there, and begun anew.
    // The log holds the events of the service's own user only: the program sends its events to its
    // own user's service alone, so another user's are never the program's, and they could push this
    // user's lines out of both files. They are kept in memory, divided as above.
    static constexpr qint64 maxLogSize = 4 * 1024 * 1024;

    // Analytics events received at "actions", oldest first: those kept.
    const QList<QJsonObject>& actions() const { return actions_; }
    // Also appends each event, one compact JSON line, to `path`.
    void setAnalyticsLog(const QString& path) { analyticsLog_ = path; }

private:
    void addRoutes();
    // The account site: sign-in, sign-up, the profile and its password change, whose messages the
    // program reads. A sign-in, sign-up or password change is answered once its password hash has
    // run on passwords_, or at once with 429 while its user has PasswordWork::perUser there already.
    void addAccountRoutes();
    QHttpServerResponse receiveAction(uint user, const QByteArray& body);
    void keep(uint user, const QJsonObject& event);
    void appendToLog(uint user, const QByteArray& line);
    // The account token of the request when it names a known account, else empty.
    QString viewer(const QHttpServerRequest& request) const;

    // A child, so that its connections are found among this object's children.
    QHttpServer server_{this};
    Catalogue catalogue_;
    QUrl baseUrl_;
    QList<QJsonObject> actions_;
    // Whose connection posted each of actions_, in the same order, and how many each user has there.
    QList<uint> actionUsers_;
    QHash<uint, qsizetype> keptBy_;
    QString analyticsLog_;
    // The user the service runs as, whose events the log holds; the other users told so once.
    const uint ownUser_ = geteuid();
    QSet<uint> toldUsers_;
    // Failed sign-ins by user, whatever account or address: so another user's guesses at this
    // user's account slow only that user, and a user's guesses spread over addresses or names are
    // as slow as any of its guesses.
    FailureThrottle signInFailures_;
    // Sign-ups by user, each one counted: it makes an account or tells that a name is taken.
    FailureThrottle signUps_;
    // The hashes of sign-ins and sign-ups, off the serving thread and shared out by user.
    PasswordWork passwords_{this};
};

} // namespace velora::catalogue
