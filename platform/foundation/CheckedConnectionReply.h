#pragma once

#include <QAbstractSocket>
#include <QNetworkReply>
#include <functional>
#include <optional>

class QTcpSocket;

namespace velora {

// A plain-http request to this computer, or one that carries the account's credentials, over a
// connection opened for it alone and closed after it, never one kept alive from earlier: a
// kept-alive connection may lead to whoever held the port when it was opened. Once connected,
// and before any byte of the request goes out, the connection's server side must be this user's
// (mayUseConnection); else the request fails unsent. HTTP/1.1 with identity bodies (an encoded
// one fails the exchange): the answer is framed by its length, in chunks, or by the close. A
// redirect is delivered as the answer: following it takes a connection of its own, checked
// again. Like QNetworkAccessManager's replies it emits nothing before its maker could connect
// to it. As QtNetwork's pool, at most six such connections to one origin are open at once on a
// thread; replies beyond wait for a place in the order they were made, and one that ends while it
// waits leaves the queue.
class CheckedConnectionReply : public QNetworkReply {
public:
    CheckedConnectionReply(const QNetworkRequest& request, const QByteArray& method, const QByteArray& body,
                           QObject* parent);
    ~CheckedConnectionReply() override;

    enum class Connecting { waiting, starting, undecided, decided };
    // Where its connection is: waiting for a place at its origin, about to start (a turn of the
    // event loop), started and neither made nor refused yet, or past that.
    Connecting connecting() const;
    // Calls `placed` as a reply that waited for a place at its origin is given one.
    void onPlaced(std::function<void()> placed) { placed_ = std::move(placed); }
    // Whether its connection was ever made.
    bool wasConnected() const { return connected_; }

    void abort() override;
    qint64 bytesAvailable() const override;
    // Bounds what is read ahead of the reader: this reply takes from its socket only while it
    // holds less than `size` bytes the reader has not taken, and the socket holds at most `size`
    // more, as does the kernel's receive buffer; the rest waits at the sender. At the close the
    // socket's part joins this reply's.
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    enum class Stage { connecting, head, sizedBody, chunkSize, chunkData, chunkEnd, trailers, bodyToClose, done };

    void connectToOrigin();
    void leaveOrigin();
    void send();
    void pull();
    void parse();
    bool parseHead();
    std::optional<QByteArray> takeLine(qsizetype most, const QString& tooLong);
    void takeBody(qint64 size);
    void fail(NetworkError code, const QString& message);
    void complete();
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);

    QTcpSocket* socket_;
    QByteArray method_;
    QByteArray body_;
    QByteArray incoming_;
    QByteArray readable_;
    Stage stage_ = Stage::connecting;
    qint64 remaining_ = 0;
    QString origin_;
    bool connected_ = false;
    bool waiting_ = false;
    bool started_ = false;
    std::function<void()> placed_;
};

} // namespace velora
