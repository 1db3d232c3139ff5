#pragma once

#include "AccountRoutes.h"
#include "Catalogue.h"
#include "CatalogueRoutes.h"
#include "ConnectionBounds.h"
#include "AnswerQueue.h"

#include <QHttpServer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <chrono>
#include <functional>

namespace velora::catalogue {

namespace detail {
class Connections;
}

// Serves one catalogue over the documented protocol on the loopback interface only, to requests
// that name it by a loopback address (see RequestGuard.h).
// What it holds for its connections is bounded as ConnectionBounds says.
class CatalogueServer : public QObject, public ConnectionBounds {
public:
    explicit CatalogueServer(Catalogue catalogue, QObject* parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, or 0 when it is taken.
    // Throws velora::Error where connections cannot be taken as the door below says (no way to
    // tell which user made them).
    quint16 listen(quint16 port);
    QUrl baseUrl() const { return baseUrl_; }

    // Takes no connection more and no further request; what was asked is answered (a hash under way
    // and a change waiting for a lock included) and each connection closed once its answers are sent, those still open stopGrace
    // later reset. `stopped` follows on this object's thread once none is left.
    static constexpr std::chrono::seconds stopGrace{3};
    void stop(std::function<void()> stopped);

    // The service answers the user it runs as only: the kernel names the user whose process made
    // the client side of each connection, and a connection of anyone else (another id, a
    // subordinate id of this user's range included, or one whose client side no process holds)
    // is reset as it is accepted, before a byte of it is read. The program never sends to a port
    // of this computer that another user serves, and every user runs a service of its own. Threads
    // of their own do only this, so that a flood of another user's connections never waits behind
    // the serving thread; the first such connection is said once on the console (Doorkeeper.h).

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
    QHttpServerResponse receiveAction(const QByteArray& body);
    void keep(QByteArray line);
    void appendToLog(const QByteArray& line);

    // A child, so that its connections are found among this object's children.
    QHttpServer server_{this};
    detail::Connections* connections_ = nullptr;
    Catalogue catalogue_;
    QUrl baseUrl_;
    // Each kept event's compact JSON text, and what they count together.
    QList<QByteArray> actions_;
    qint64 keptBytes_ = 0;
    QString analyticsLog_;
    detail::AnswerQueue answers_{[this] { catalogue_.lockOutlasted(); }};
    detail::CatalogueRoutes catalogueRoutes_{catalogue_, answers_};
    detail::AccountRoutes accountRoutes_{catalogue_, answers_};
};

} // namespace velora::catalogue
