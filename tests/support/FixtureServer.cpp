/*
 * Plays an HTTP server on a local port, with replies chosen by path and ways to delay or break
 * them. Bytes gather in onReadable until a request is complete; it is then recorded and start
 * picks the behaviour of its reply. sendChunk writes the head and body parts, and release, trickle
 * and drop move on the connections left waiting. All this runs on the event loop of the server's
 * thread, which the test must keep turning; only a flood writes from a thread of its own.
 */
#include "FixtureServer.h"

#include <QTcpSocket>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velora::test {

struct FixtureServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    bool received = false;
    // The server is done with this reply. Set before the server closes a connection, so that the
    // disconnected handler counts as abandoned only clients that left early.
    bool finished = false;
    Reply reply;
    // Body bytes written so far, without the head; zero also means that the head is still to be
    // written.
    qsizetype sent = 0;
    bool waiting = false;  // held or slowed
};

FixtureServer::FixtureServer()
{
    // Port 0 lets the system pick a free one, which url() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            connections_.push_back(connection);
            // The handlers may keep a raw pointer because connections_ holds on to its entries
            // after a disconnect.
            Connection* raw = connection.get();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, raw] { onReadable(*raw); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, raw] {
                if (!raw->finished) {
                    raw->finished = true;
                    ++abandoned_;
                }
                raw->waiting = false;
            });
        }
    });
}

FixtureServer::~FixtureServer()
{
    // Sockets that close during teardown must not call handlers that use this object.
    for (const auto& connection : connections_)
        QObject::disconnect(connection->socket, nullptr, nullptr, nullptr);
    for (auto& [descriptor, thread] : flooders_) {
        ::shutdown(descriptor, SHUT_RDWR);
        // The shutdown wakes a thread blocked in poll or send. The descriptor is closed only after
        // the join, so its number cannot be reused while the thread still writes to it.
        thread.join();
        ::close(descriptor);
    }
}

QUrl FixtureServer::url(const QString& pathAndQuery) const
{
    // The port is filled in before the path is appended, so an escape such as %20 in the path is
    // not taken for a placeholder.
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()) + pathAndQuery);
}

void FixtureServer::setReply(const QByteArray& path, Reply reply)
{
    replies_.insert(path, std::move(reply));
}

int FixtureServer::pending() const
{
    return int(std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return c->waiting; }));
}

int FixtureServer::binaryConnections() const
{
    // A request line starts with a method's capitals; a binary protocol's header with a low byte.
    return int(std::count_if(connections_.begin(), connections_.end(), [](const auto& c) {
        // The G of GET is 0x47, well above the limit. The cast matters where char is signed: a
        // byte of 0x80 or more would be negative and count as low.
        return !c->buffer.isEmpty() && quint8(c->buffer.front()) < 0x20;
    }));
}

void FixtureServer::onReadable(Connection& connection)
{
    // Runs again for each arrival, since a request may come in pieces. The buffer is never
    // trimmed, as binaryConnections needs its first byte.
    connection.buffer += connection.socket->readAll();
    const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
    if (connection.received || headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    // Replies are looked up without the query: /a?b=1 is answered by the reply set for /a.
    request.path = request.target.left(request.target.indexOf('?') < 0 ? request.target.size()
                                                                         : request.target.indexOf('?'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.header("content-length").toLongLong();
    // The 4 is the blank line's "\r\n\r\n". With headerEnd at 50 and a length of 10, the request
    // is complete at 64 bytes.
    if (connection.buffer.size() < headerEnd + 4 + length)
        return;
    request.body = connection.buffer.mid(headerEnd + 4, length);
    connection.received = true;
    requests_.append(request);
    start(connection, replies_.value(request.path, Reply{404, "{\"error\":\"not found\"}"}));
}

void FixtureServer::start(Connection& connection, const Reply& reply)
{
    // A copy, so a later setReply for the path does not change a reply already held or slowed.
    connection.reply = reply;
    switch (reply.behaviour) {
    case Behaviour::fail:
        connection.finished = true;
        connection.socket->abort();
        return;
    case Behaviour::hold:
        connection.waiting = true;
        return;
    case Behaviour::slow:
        // Set before sending, because sendChunk clears it again if this part completes the body.
        connection.waiting = true;
        // A quarter rounded down, at least one byte: a body of 10 goes as 2 now and 2 for each
        // trickle(), done after four. Without the minimum, a body under 4 bytes would never
        // advance.
        sendChunk(connection, std::max<qsizetype>(1, reply.body.size() / 4));
        return;
    case Behaviour::truncate:
        // The head announces the full length, so for a body of 10 the client gets 5 bytes and then
        // the end of the connection.
        sendChunk(connection, reply.body.size() / 2);
        connection.finished = true;
        connection.socket->disconnectFromHost();
        return;
    case Behaviour::respond:
        sendChunk(connection, reply.body.size());
        return;
    case Behaviour::flood: {
        // Writes on a copy of the socket, paced only by what the client reads.
        const int descriptor = ::dup(int(connection.socket->socketDescriptor()));
        connection.finished = true;
        ++floods_;
        // A Content-Length among the headers is announced and the body sent raw; else chunked.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fixture\r\nConnection: close\r\n";
        bool declared = false;
        for (const auto& [name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
            declared = declared || name.toLower() == "content-length";
        }
        head += declared ? "\r\n" : "Transfer-Encoding: chunked\r\n\r\n";
        const QByteArray piece =
            declared ? reply.body : QByteArray::number(reply.body.size(), 16) + "\r\n" + reply.body + "\r\n";
        // A thread of its own, because waiting for a slow reader here would stop the event loop
        // and the other connections with it.
        flooders_.emplace_back(descriptor, std::thread([this, descriptor, head, piece, declared] {
            auto sendAll = [&](const QByteArray& bytes) {
                for (qsizetype sent = 0; sent < bytes.size();) {
                    const ssize_t count =
                        ::send(descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
                    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                        // The socket is non-blocking (it is QTcpSocket's): wait until it drains.
                        pollfd writable{descriptor, POLLOUT, 0};
                        // No time limit: the wait ends when the client reads or the connection
                        // breaks, and the destructor's shutdown breaks it.
                        if (::poll(&writable, 1, -1) < 0 || (writable.revents & (POLLERR | POLLHUP)))
                            return false;
                        continue;
                    }
                    if (count <= 0)
                        return false;
                    sent += count;
                    flooded_ += count;
                }
                return true;
            };
            // Bounds a flood whose client never stops reading. Checked before each piece, so the
            // last one may go past it; chunk framing counts towards it.
            constexpr qint64 limit = 256 * 1024 * 1024;
            bool open = sendAll(head);
            for (qint64 sent = 0; open && sent < limit; sent += piece.size())
                open = sendAll(piece);
            // The empty chunk ends a chunked body, sent only if the client is still there.
            if (open && !declared)
                sendAll("0\r\n\r\n");
            --floods_;
        }));
        return;
    }
    }
}

void FixtureServer::sendChunk(Connection& connection, qsizetype size)
{
    QTcpSocket* socket = connection.socket;
    const Reply& reply = connection.reply;
    if (connection.sent == 0) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fixture\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
        bool typed = false;
        for (const auto& [name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
            typed = typed || name.toLower() == "content-type";
        }
        if (!typed)
            head += "Content-Type: application/json\r\n";
        socket->write(head + "\r\n");
    }
    // Clipped to what is left, so release() can ask for the whole body: with 2 of 10 sent, it
    // writes 8.
    const qsizetype count = std::min(size, reply.body.size() - connection.sent);
    socket->write(reply.body.mid(connection.sent, count));
    connection.sent += count;
    // A truncated reply is closed by start instead, even when its body is empty and so already
    // complete here.
    if (connection.sent == reply.body.size() && reply.behaviour != Behaviour::truncate) {
        connection.finished = true;
        connection.waiting = false;
        socket->disconnectFromHost();
    }
}

void FixtureServer::release()
{
    for (const auto& connection : connections_)
        if (connection->waiting)
            sendChunk(*connection, connection->reply.body.size());
}

void FixtureServer::drop()
{
    for (const auto& connection : connections_)
        if (connection->waiting) {
            connection->waiting = false;
            // Marked before abort, whose disconnected signal would otherwise count this as a
            // client that left.
            connection->finished = true;
            connection->socket->abort();
        }
}

void FixtureServer::trickle()
{
    for (const auto& connection : connections_)
        if (connection->waiting && connection->reply.behaviour == Behaviour::slow)
            sendChunk(*connection, std::max<qsizetype>(1, connection->reply.body.size() / 4));
}

} // namespace velora::test
