#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QUrl>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QTcpSocket;

namespace velora::test {

// A loopback HTTP server whose answers the test steers, so cancellation, timeouts and broken
// transfers are reproduced without races: a held answer waits for release(), a slow one sends
// its body a chunk per trickle(), a truncated one closes mid-body, a failing one resets the
// connection. Listens on 127.0.0.1 on a free port; one request per connection.
// A flooding answer streams its body over and over from a thread of its own, as fast as the
// client takes it, until the client hangs up or 256 MiB went out: chunked, or raw under the
// Content-Length given among its headers.
class FixtureServer {
public:
    enum class Behaviour { respond, hold, slow, truncate, fail, flood };

    struct Reply {
        Reply(int status = 200, QByteArray body = {}, Behaviour behaviour = Behaviour::respond,
              QList<QPair<QByteArray, QByteArray>> headers = {})
            : status(status), body(std::move(body)), behaviour(behaviour), headers(std::move(headers))
        {
        }

        int status;
        QByteArray body;
        Behaviour behaviour;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    struct Request {
        QByteArray method;
        QByteArray target;    // path and query as sent
        QByteArray path;      // without the query
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    };

    FixtureServer();
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // The answer for a path (query ignored); unknown paths get 404.
    void setReply(const QByteArray& path, Reply reply);

    QList<Request> requests() const { return requests_; }
    // Held or slowed answers not yet finished.
    int pending() const;
    // Connections whose first bytes are no HTTP request but a binary protocol's (a TURN server's).
    int binaryConnections() const;
    // Connections the client closed before its answer was complete.
    int abandoned() const { return abandoned_; }

    // Bytes the flooding answers sent, and whether one still runs.
    qint64 flooded() const { return flooded_; }
    bool flooding() const { return floods_ > 0; }

    // Finishes every held and slowed answer.
    void release();
    // Resets the connection of every held and slowed answer: the client gets no answer.
    void drop();
    // Sends one more chunk of every slowed answer.
    void trickle();

private:
    struct Connection;
    void onReadable(Connection& connection);
    void start(Connection& connection, const Reply& reply);
    void sendChunk(Connection& connection, qsizetype size);

    QTcpServer server_;
    QHash<QByteArray, Reply> replies_;
    QList<Request> requests_;
    std::vector<std::shared_ptr<Connection>> connections_;
    int abandoned_ = 0;
    std::vector<std::pair<int, std::thread>> flooders_;
    std::atomic<qint64> flooded_{0};
    std::atomic<int> floods_{0};
};

} // namespace velora::test
