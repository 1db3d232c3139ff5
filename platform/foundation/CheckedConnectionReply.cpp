#include "CheckedConnectionReply.h"

#include "EndpointPolicy.h"

#include <QHash>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>

namespace velora {

namespace {

// Bounds on what is held of an answer's head, trailers or a chunk's size line before it is whole.
constexpr qsizetype maxHeadSize = 64 * 1024;
constexpr qsizetype maxChunkLineSize = 1024;

bool isSafeInHead(const QByteArray& text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// As many connections to one host as QtNetwork's pool opens: a burst of requests does not become
// a burst of connections, which a service may refuse beyond its own bound.
constexpr int connectionsPerOrigin = 6;

// The connections of the thread's replies, by origin: how many are open or opening, and the
// replies waiting for one, first made first. Never destroyed: a reply may outlive the thread's
// other objects at exit.
struct Origin {
    int open = 0;
    std::deque<CheckedConnectionReply*> waiting;
};
QHash<QString, Origin>& origins()
{
    thread_local auto* const byOrigin = new QHash<QString, Origin>;
    return *byOrigin;
}

// Headers this exchange writes itself.
bool isFramingHeader(const QByteArray& name)
{
    for (const char* own : {"host", "content-length", "transfer-encoding", "connection", "accept-encoding"})
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

CheckedConnectionReply::CheckedConnectionReply(const QNetworkRequest& request, const QByteArray& method,
                                               const QByteArray& body, QObject* parent)
    : QNetworkReply(parent), socket_(new QTcpSocket(this)), method_(method), body_(body)
{
    setRequest(request);
    setUrl(request.url());
    QIODevice::open(QIODevice::ReadOnly);
    // A proxy would be the far end the check sees.
    socket_->setProxy(QNetworkProxy::NoProxy);
    connect(socket_, &QTcpSocket::connected, this, [this] { send(); });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { pull(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { onDisconnected(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) { onSocketError(error); });
    origin_ = url().host() + QLatin1Char(':') + QString::number(url().port(80));
    Origin& origin = origins()[origin_];
    if (origin.open < connectionsPerOrigin) {
        ++origin.open;
        connectToOrigin();
    } else {
        waiting_ = true;
        origin.waiting.push_back(this);
    }
}

CheckedConnectionReply::~CheckedConnectionReply()
{
    leaveOrigin();
}

// A connection that fails as it starts (no descriptor left) says so at once: not before the
// maker of this reply has connected to it.
void CheckedConnectionReply::connectToOrigin()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (stage_ != Stage::connecting)
                return;
            started_ = true;
            socket_->connectToHost(url().host(), quint16(url().port(80)));
        },
        Qt::QueuedConnection);
}

// Gives up this reply's place at its origin, or in the queue for one: the first waiting takes it.
void CheckedConnectionReply::leaveOrigin()
{
    if (origin_.isEmpty())
        return;
    const auto found = origins().find(origin_);
    origin_.clear();
    if (found == origins().end())
        return;
    Origin& origin = *found;
    if (const auto queued = std::find(origin.waiting.begin(), origin.waiting.end(), this); queued != origin.waiting.end())
        origin.waiting.erase(queued);
    else if (origin.waiting.empty())
        --origin.open;
    else {
        CheckedConnectionReply* next = origin.waiting.front();
        origin.waiting.pop_front();
        next->waiting_ = false;
        next->connectToOrigin();
        if (next->placed_)
            next->placed_();
    }
    if (origin.open == 0 && origin.waiting.empty())
        origins().erase(found);
}

void CheckedConnectionReply::abort()
{
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

CheckedConnectionReply::Connecting CheckedConnectionReply::connecting() const
{
    if (stage_ != Stage::connecting)
        return Connecting::decided;
    if (waiting_)
        return Connecting::waiting;
    if (!started_)
        return Connecting::starting;
    const auto state = socket_->state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState ? Connecting::undecided
                                                                                                 : Connecting::decided;
}

qint64 CheckedConnectionReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + readable_.size();
}

void CheckedConnectionReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    socket_->setReadBufferSize(size);
}

qint64 CheckedConnectionReply::readData(char* data, qint64 maxSize)
{
    if (readable_.isEmpty())
        return isFinished() ? -1 : 0;
    const qint64 count = std::min<qint64>(maxSize, readable_.size());
    std::memcpy(data, readable_.constData(), size_t(count));
    readable_.remove(0, count);
    // Room was made: more is taken from the socket, outside the reader's call.
    if (readBufferSize() > 0 && socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, [this] { pull(); }, Qt::QueuedConnection);
    return count;
}

// Takes from the socket what the bound leaves room for, and reads the answer on.
void CheckedConnectionReply::pull()
{
    if (stage_ == Stage::done)
        return;
    const qint64 bound = readBufferSize();
    const qint64 room = bound > 0 ? bound - incoming_.size() - readable_.size() : socket_->bytesAvailable();
    if (room > 0)
        incoming_ += socket_->read(room);
    parse();
}

void CheckedConnectionReply::send()
{
    connected_ = true;
    switch (mayUseConnection(*socket_, url(), request().hasRawHeader("Authorization"))) {
    case ConnectionUse::allowed:
        break;
    case ConnectionUse::refused:
        fail(ContentAccessDenied, QStringLiteral("the service at %1 is not this user's").arg(url().authority()));
        return;
    case ConnectionUse::closed:
        fail(RemoteHostClosedError, QStringLiteral("the connection to %1 was closed before the request was sent")
                                        .arg(url().authority()));
        return;
    }
    // Else the kernel's own read-ahead grows with the reader's pace, to tens of MiB; set once
    // connected, as a socket takes it only then.
    if (readBufferSize() > 0)
        socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                 int(std::min<qint64>(readBufferSize(), INT_MAX)));
    QByteArray target = url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // The origin form always starts with the path's slash, also before a query.
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray head = method_ + ' ' + target + " HTTP/1.1\r\nHost: " +
                      url().adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const QByteArray& name : request().rawHeaderList()) {
        const QByteArray value = request().rawHeader(name);
        if (!isSafeInHead(name) || !isSafeInHead(value) || name.contains(':')) {
            fail(ProtocolInvalidOperationError, QStringLiteral("a header that would break the request: %1")
                                                    .arg(QString::fromLatin1(name.left(64))));
            return;
        }
        if (!isFramingHeader(name))
            head += name + ": " + value + "\r\n";
    }
    if (!body_.isEmpty() || method_ == "POST" || method_ == "PUT" || method_ == "PATCH")
        head += "Content-Length: " + QByteArray::number(body_.size()) + "\r\n";
    // Bodies are taken as they come, so none may come encoded.
    head += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
    stage_ = Stage::head;
    socket_->write(head + body_);
}

void CheckedConnectionReply::parse()
{
    while (stage_ != Stage::done && stage_ != Stage::connecting) {
        switch (stage_) {
        case Stage::head:
            if (!parseHead())
                return;
            break;
        case Stage::sizedBody:
        case Stage::chunkData: {
            const qint64 count = std::min<qint64>(remaining_, incoming_.size());
            remaining_ -= count;
            takeBody(count);
            if (remaining_ > 0 || stage_ == Stage::done)
                return;
            if (stage_ == Stage::sizedBody)
                complete();
            else
                stage_ = Stage::chunkEnd;
            break;
        }
        case Stage::bodyToClose:
            takeBody(incoming_.size());
            return;
        case Stage::chunkSize: {
            std::optional<QByteArray> line = takeLine(maxChunkLineSize, QStringLiteral("a chunk size line too long"));
            if (!line)
                return;
            if (const qsizetype extension = line->indexOf(';'); extension >= 0)
                line->truncate(extension);
            bool ok = false;
            remaining_ = line->trimmed().toLongLong(&ok, 16);
            if (!ok || remaining_ < 0) {
                fail(ProtocolFailure, QStringLiteral("a malformed chunk size"));
                return;
            }
            stage_ = remaining_ == 0 ? Stage::trailers : Stage::chunkData;
            break;
        }
        case Stage::chunkEnd:
            if (incoming_.size() < 2)
                return;
            if (!incoming_.startsWith("\r\n")) {
                fail(ProtocolFailure, QStringLiteral("a chunk without its line end"));
                return;
            }
            incoming_.remove(0, 2);
            stage_ = Stage::chunkSize;
            break;
        case Stage::trailers: {
            const std::optional<QByteArray> line = takeLine(maxHeadSize, QStringLiteral("trailers too large"));
            if (!line)
                return;
            if (line->isEmpty())
                complete();
            break;
        }
        case Stage::connecting:
        case Stage::done:
            return;
        }
    }
}

// Takes a whole line from what arrived; none while it is incomplete, and the exchange fails once
// more than `most` bytes came without its end.
std::optional<QByteArray> CheckedConnectionReply::takeLine(qsizetype most, const QString& tooLong)
{
    const qsizetype end = incoming_.indexOf("\r\n");
    if (end < 0) {
        if (incoming_.size() > most)
            fail(ProtocolFailure, tooLong);
        return std::nullopt;
    }
    QByteArray line = incoming_.left(end);
    incoming_.remove(0, end + 2);
    return line;
}

// Reads a whole head from what arrived: false while it is incomplete or once the exchange ended.
bool CheckedConnectionReply::parseHead()
{
    const qsizetype end = incoming_.indexOf("\r\n\r\n");
    if (end < 0) {
        if (incoming_.size() > maxHeadSize)
            fail(ProtocolFailure, QStringLiteral("the answer's head is too large"));
        return false;
    }
    const QList<QByteArray> lines = incoming_.left(end).split('\n');
    incoming_.remove(0, end + 4);
    const QByteArray statusLine = lines.first().trimmed();
    const qsizetype space = statusLine.indexOf(' ');
    bool numeric = false;
    const int status = statusLine.mid(space + 1, 3).toInt(&numeric);
    if (!statusLine.startsWith("HTTP/1.") || space < 0 || !numeric || status < 100 || status > 999) {
        fail(ProtocolFailure, QStringLiteral("not an HTTP/1 answer"));
        return false;
    }
    // An interim answer; the final one follows.
    if (status < 200)
        return true;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) {
            fail(ProtocolFailure, QStringLiteral("a malformed header in the answer"));
            return false;
        }
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        setRawHeader(name, hasRawHeader(name) ? rawHeader(name) + ", " + value : value);
    }
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(statusLine.mid(space + 5).trimmed()));
    const QByteArray coding = rawHeader("Content-Encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity") {
        fail(ProtocolFailure, QStringLiteral("an encoded answer, which was not asked for"));
        return false;
    }
    emit metaDataChanged();
    if (stage_ == Stage::done)
        return false;
    if (method_ == "HEAD" || status == 204 || status == 304) {
        complete();
        return false;
    }
    if (rawHeader("Transfer-Encoding").toLower().contains("chunked")) {
        stage_ = Stage::chunkSize;
    } else if (hasRawHeader("Content-Length")) {
        bool ok = false;
        remaining_ = rawHeader("Content-Length").toLongLong(&ok);
        if (!ok || remaining_ < 0) {
            fail(ProtocolFailure, QStringLiteral("a malformed Content-Length"));
            return false;
        }
        stage_ = Stage::sizedBody;
    } else {
        stage_ = Stage::bodyToClose;
    }
    return true;
}

void CheckedConnectionReply::takeBody(qint64 size)
{
    if (size <= 0)
        return;
    // Most often all that came is body, taken by the reader whole: handed over, not copied.
    if (readable_.isEmpty() && size == incoming_.size()) {
        readable_.swap(incoming_);
    } else {
        readable_.append(incoming_.constData(), size);
        incoming_.remove(0, size);
    }
    emit readyRead();
}

void CheckedConnectionReply::fail(NetworkError code, const QString& message)
{
    if (stage_ == Stage::done)
        return;
    stage_ = Stage::done;
    socket_->disconnect(this);
    socket_->abort();
    leaveOrigin();
    setError(code, message);
    setFinished(true);
    emit errorOccurred(code);
    emit finished();
}

void CheckedConnectionReply::complete()
{
    stage_ = Stage::done;
    socket_->disconnect(this);
    socket_->abort();
    leaveOrigin();
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

void CheckedConnectionReply::onDisconnected()
{
    incoming_ += socket_->readAll();
    parse();
    if (stage_ == Stage::bodyToClose)
        complete();
    else
        fail(RemoteHostClosedError, QStringLiteral("the connection closed before the answer was complete"));
}

void CheckedConnectionReply::onSocketError(QAbstractSocket::SocketError error)
{
    // A close by the server is judged once what it sent is read.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    const NetworkError code = error == QAbstractSocket::ConnectionRefusedError ? ConnectionRefusedError
                              : error == QAbstractSocket::HostNotFoundError   ? HostNotFoundError
                              : error == QAbstractSocket::SocketTimeoutError  ? TimeoutError
                              : error == QAbstractSocket::NetworkError        ? NetworkSessionFailedError
                                                                              : UnknownNetworkError;
    fail(code, socket_->errorString());
}

} // namespace velora
