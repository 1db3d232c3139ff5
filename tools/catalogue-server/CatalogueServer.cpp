#include "CatalogueServer.h"

#include "AccountName.h"
#include "AccountPages.h"
#include "RequestGuard.h"

#include "foundation/Console.h"
#include "rx/Schedulers.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerRouterRule>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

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

// A connection that moves no byte for this long is closed, so that idle clients cannot use up
// the server's descriptors.
constexpr auto kIdleTimeout = std::chrono::seconds(30);

// What one connection holds is bounded whatever its client sends. Requests read but not yet
// answered: a request must fit whole, one larger stalls until the connection is idle.
constexpr qint64 kMostUnread = 256 * 1024;
// Answers not yet sent: past the first bound no more requests are read until the client has read
// half of them; past the second (requests read before reading stopped) the connection is dropped.
constexpr qint64 kPauseUnsent = 4 * 1024 * 1024;
constexpr qint64 kMostUnsent = 64 * 1024 * 1024;
// A read buffer this small holds no whole request, so the HTTP server answers no more.
constexpr qint64 kPausedReading = 1;

void afterAnswer(QTcpSocket* socket)
{
    const qint64 unsent = socket->bytesToWrite();
    if (unsent > kMostUnsent)
        // Queued, as the HTTP server still uses the socket after the answer.
        QMetaObject::invokeMethod(socket, &QAbstractSocket::abort, Qt::QueuedConnection);
    else if (unsent > kPauseUnsent)
        socket->setReadBufferSize(kPausedReading);
}

void afterSending(QTcpSocket* socket)
{
    if (socket->readBufferSize() == kPausedReading && socket->bytesToWrite() <= kPauseUnsent / 2)
        socket->setReadBufferSize(kMostUnread);
}

// Hands each accepted connection to the HTTP server, and closes those that move no byte for
// kIdleTimeout on the main scheduler's clock: reads and writes only note the time, and one timer
// for all connections is due when the longest idle one would time out, so no request leaves a
// timer behind. One still closing, its answers unread, a timeout later is dropped.
class ClosingServer final : public QTcpServer {
public:
    explicit ClosingServer(QObject* parent) : QTcpServer(parent), scheduler_(rx::Schedulers::mainAsync()) {}
    ~ClosingServer() override { check_.dispose(); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setReadBufferSize(kMostUnread);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { active(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            active(socket);
            afterSending(socket);
        });
        connect(socket, &QObject::destroyed, this, [this, socket] { lastActive_.remove(socket); });
        active(socket);
        addPendingConnection(socket);
    }

private:
    void active(QTcpSocket* socket)
    {
        lastActive_[socket] = scheduler_->now();
        if (check_.isDisposed())
            checkAfter(kIdleTimeout);
    }

    void checkAfter(rx::Duration delay)
    {
        check_ = scheduler_->scheduleAfter(delay, [this] {
            check_ = rx::Disposable();
            closeIdle();
        });
    }

    void closeIdle()
    {
        const rx::TimePoint now = scheduler_->now();
        QList<QTcpSocket*> idle;
        for (auto it = lastActive_.cbegin(); it != lastActive_.cend(); ++it)
            if (now - it.value() >= kIdleTimeout)
                idle.append(it.key());
        for (QTcpSocket* socket : idle) {
            // One still closing has had a timeout of its own to send what was left.
            if (socket->state() == QAbstractSocket::ClosingState)
                socket->abort();
            else
                socket->disconnectFromHost();
            if (socket->state() == QAbstractSocket::ClosingState)
                lastActive_[socket] = now;
            else
                lastActive_.remove(socket);
        }
        std::optional<rx::TimePoint> nextDue;
        for (const rx::TimePoint last : std::as_const(lastActive_))
            nextDue = std::min(nextDue.value_or(last + kIdleTimeout), last + kIdleTimeout);
        if (nextDue)
            checkAfter(*nextDue - now);
    }

    rx::SchedulerPtr scheduler_;
    QHash<QTcpSocket*, rx::TimePoint> lastActive_;
    rx::Disposable check_;
};

// Whether the client asked to close the connection after this answer.
bool closeAsked(const QHttpServerRequest& request)
{
    for (const QByteArray& option : request.value("Connection").split(','))
        if (option.trimmed().compare("close", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A route whose connection is closed once its answer is sent, when the request asked for it, and
// whose answers are bounded as afterAnswer() says.
class AnsweringRule : public QHttpServerRouterRule {
public:
    AnsweringRule(const QString& pathPattern, RouterHandler handler)
        : QHttpServerRouterRule(pathPattern, bounded(std::move(handler)))
    {
    }
    AnsweringRule(const QString& pathPattern, QHttpServerRequest::Methods methods, RouterHandler handler)
        : QHttpServerRouterRule(pathPattern, methods, bounded(std::move(handler)))
    {
    }

private:
    static RouterHandler bounded(RouterHandler handler)
    {
        return [handler = std::move(handler)](const QRegularExpressionMatch& match, const QHttpServerRequest& request,
                                              QTcpSocket* socket) {
            handler(match, request, socket);
            afterAnswer(socket);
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

quint16 CatalogueServer::listen(quint16 port)
{
    auto* tcp = new ClosingServer(this);
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        delete tcp;
        return 0;
    }
    server_.bind(tcp);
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
    auto likeAll = [this](bool liked) {
        return [this, liked](const QString& id, const QHttpServerRequest& request) {
            const QString account = viewer(request);
            if (account.isEmpty())
                return unauthorized();
            if (!catalogue_.likeAll(account, id, liked))
                return failure(Status::NotFound, QStringLiteral("unknown id"));
            return found(catalogue_.collection(id, account));
        };
    };
    addRoute(server_, "/api/v1/collections/<arg>/like", Method::Put, likeAll(true));
    addRoute(server_, "/api/v1/collections/<arg>/like", Method::Delete, likeAll(false));
    addRoute(server_, "/api/v1/collections/<arg>/likes", Method::Post,
                  [this](const QString& id, const QHttpServerRequest& request) {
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
                      if (!catalogue_.editLikes(account, id, *insert, *remove))
                          return failure(Status::NotFound, QStringLiteral("unknown id"));
                      return found(catalogue_.collection(id, account));
                  });
    addAccountRoutes();
    addRoute(server_, "/actions", Method::Post, [this](const QHttpServerRequest& request) {
        return receiveAction(request.body());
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

// The name and password of a posted form; none for a body that is too large or not a form.
std::optional<std::pair<QString, QString>> credentials(const QHttpServerRequest& request)
{
    constexpr qsizetype maxFormSize = 16 * 1024;
    if (request.body().size() > maxFormSize)
        return std::nullopt;
    QByteArray body = request.body();
    body.replace('+', ' ');
    const QUrlQuery form(QString::fromUtf8(body));
    const QString name = form.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded).trimmed();
    const QString password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    if (name.size() > 64 || password.size() > 256)
        return std::nullopt;
    return std::pair(name, password);
}

// A page that asks to try again once `wait` is over.
QHttpServerResponse slowed(const QString& page, std::chrono::seconds wait)
{
    auto response = html(page, Status::TooManyRequests);
    response.setHeader("Retry-After", QByteArray::number(qint64(wait.count())));
    return response;
}

QString peerOf(const QHttpServerRequest& request)
{
    return QStringLiteral("peer ") + request.remoteAddress().toString();
}

} // namespace

void CatalogueServer::addAccountRoutes()
{
    namespace pages = account_pages;
    addRoute(server_, "/account/signin", Method::Get, [] { return html(pages::signIn()); });
    addRoute(server_, "/account/signup", Method::Get, [] { return html(pages::signUp()); });
    addRoute(server_, "/account/signin", Method::Post, [this](const QHttpServerRequest& request) {
        const auto form = credentials(request);
        if (!form)
            return html(pages::signIn({}, QStringLiteral("Name or password too long.")), Status::BadRequest);
        // Guesses under every name that is one with an account's count against it.
        const AccountNameKeys keys = accountNameKeys(form->first);
        const QString folded = QStringLiteral("folded name ") + keys.folded;
        const QString typed = QStringLiteral("typed name ") + keys.typed;
        const QString peer = peerOf(request);
        // While a wait runs the password is not even checked, so guesses gain nothing.
        const auto wait = std::max({signInFailures_.wait(folded), signInFailures_.wait(typed),
                                    signInFailures_.wait(peer), allSignInFailures_.wait()});
        if (wait.count() > 0)
            return slowed(pages::signIn(form->first, QStringLiteral("Too many failed attempts. Try again in %1 s.")
                                                         .arg(wait.count())),
                          wait);
        const auto token = catalogue_.signIn(form->first, form->second);
        if (!token) {
            for (const QString& key : {folded, typed, peer})
                signInFailures_.failed(key);
            allSignInFailures_.failed();
            return html(pages::signIn(form->first, QStringLiteral("Wrong name or password.")), Status::Unauthorized);
        }
        signInFailures_.succeeded(folded);
        signInFailures_.succeeded(typed);
        return html(pages::signedIn(QStringLiteral("tokenSignin"), *token, catalogue_.accountName(*token)));
    });
    addRoute(server_, "/account/signup", Method::Post, [this](const QHttpServerRequest& request) {
        const auto form = credentials(request);
        if (!form)
            return html(pages::signUp({}, QStringLiteral("Name or password too long.")), Status::BadRequest);
        const QString peer = peerOf(request);
        if (const auto wait = signUps_.wait(peer); wait.count() > 0)
            return slowed(pages::signUp(form->first, QStringLiteral("Too many sign-ups. Try again in %1 s.")
                                                         .arg(wait.count())),
                          wait);
        // Counted whether it makes an account or not.
        signUps_.failed(peer);
        const auto token = catalogue_.signUp(form->first, form->second);
        if (!token)
            return html(pages::signUp(form->first, QStringLiteral("Choose another name, and a password.")),
                        Status::BadRequest);
        return html(pages::signedIn(QStringLiteral("tokenSignup"), *token, catalogue_.accountName(*token)));
    });
    // The token arrives as a cookie, never in the address.
    addRoute(server_, "/account/account", Method::Get, [this](const QHttpServerRequest& request) {
        const QString token = pages::cookie(request.value("Cookie"), pages::cookieName);
        if (token.isEmpty() || !catalogue_.isAccount(token))
            return html(pages::signIn());
        return html(pages::profile(catalogue_.accountName(token)));
    });
}

QHttpServerResponse CatalogueServer::receiveAction(const QByteArray& body)
{
    constexpr qsizetype maxActionSize = 64 * 1024;
    if (body.size() > maxActionSize)
        return failure(Status::PayloadTooLarge, QStringLiteral("an event is at most 64 KiB"));
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return failure(Status::BadRequest, QStringLiteral("an event is one JSON object"));
    actions_.append(document.object());
    if (actions_.size() > maxKeptActions)
        actions_.remove(0, actions_.size() - maxKeptActions);
    if (!analyticsLog_.isEmpty())
        appendToLog(document.toJson(QJsonDocument::Compact) + '\n');
    return QHttpServerResponse(QJsonObject{}, Status::Created);
}

void CatalogueServer::appendToLog(const QByteArray& line) const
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
