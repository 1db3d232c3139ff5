#include "HttpClient.h"

#include "CheckedConnectionReply.h"
#include "HttpError.h"
#include "NotificationCenter.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <utility>

namespace velora {

const QString HttpClient::taskResumedNotification = QStringLiteral("velora.http.taskResumed");
const QString HttpClient::taskSuspendedNotification = QStringLiteral("velora.http.taskSuspended");
const QString HttpClient::taskCompletedNotification = QStringLiteral("velora.http.taskCompleted");
const QString HttpClient::connectionFailedNotification = QStringLiteral("velora.http.connectionFailed");
const QString HttpClient::answeredNotification = QStringLiteral("velora.http.answered");

namespace {

// One request in flight. Touched only on the engine's thread.
struct Transfer {
    HttpRequest request;
    rx::AnyObserver<HttpResponse> observer;
    QPointer<QNetworkReply> reply;
    rx::Disposable timeout;
    // Ends a plain-http transfer whose connection is not made in time.
    rx::Disposable connectBound;
    // The answer's body as read so far, read straight into the one array delivered: made as large
    // as the answer declares (within the cap) once its first bytes come, else grown in place.
    QByteArray body;
    qint64 declared = -1;
    // Whether the reply goes over a connection of its own, checked (CheckedConnectionReply).
    bool checked = false;
    int redirects = 0;
    bool started = false;
    bool ended = false;
    // Tells the notifications of two transfers of the same URL apart.
    const quint64 task;

    Transfer(HttpRequest request, rx::AnyObserver<HttpResponse> observer)
        : request(std::move(request)), observer(std::move(observer)), task(nextTask())
    {
    }

    static quint64 nextTask()
    {
        static std::atomic<quint64> counter{0};
        return ++counter;
    }
};

// The most the HTTP thread reads ahead of the engine. Without a bound it reads as fast as the
// peer sends, whatever the cap.
constexpr qint64 readBufferSize = 1024 * 1024;

// As many as QtNetwork follows by default.
constexpr int maxRedirects = 50;

bool isWebScheme(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool hasHeader(const HttpHeaders& headers, const QByteArray& name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Errors that come with an HTTP error status (such as 400, 404 or 503) still carry an answer.
// Any other error is a failure, also one raised after a success status, as when a compressed
// body fails to decompress and only part of it arrived.
bool isFailure(QNetworkReply::NetworkError error, int status)
{
    if (error == QNetworkReply::NoError)
        return false;
    // QtNetwork files status 400 among the protocol errors.
    if (error == QNetworkReply::ProtocolInvalidOperationError && status == 400)
        return false;
    const bool transport = error < QNetworkReply::ContentAccessDenied ||
                           (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure);
    return transport || status < 400 || status > 599;
}

} // namespace

class HttpClient::Engine : public std::enable_shared_from_this<Engine> {
public:
    explicit Engine(rx::SchedulerPtr scheduler) : scheduler_(std::move(scheduler)), manager_(new QNetworkAccessManager)
    {
        // Transfers belong to the main thread whoever builds the client.
        if (QCoreApplication::instance())
            manager_->moveToThread(QCoreApplication::instance()->thread());
        manager_->setAutoDeleteReplies(false);
    }

    // Never deleted at once: aborted replies still have events queued in QtNetwork's threads,
    // and deleting the manager under them crashes.
    ~Engine() { manager_->deleteLater(); }

    // Runs `work` on the engine's thread: at once when already there, else queued.
    void post(std::function<void()> work)
    {
        if (QThread::currentThread() == manager_->thread())
            work();
        else
            QMetaObject::invokeMethod(manager_, std::move(work), Qt::QueuedConnection);
    }

    void start(const std::shared_ptr<Transfer>& transfer)
    {
        if (transfer->ended)
            return;
        transfer->started = true;
        notify(*transfer, taskResumedNotification);
        std::weak_ptr<Engine> weak = weak_from_this();
        if (transfer->request.timeout.count() > 0) {
            transfer->timeout = scheduler_->scheduleAfter(transfer->request.timeout, [weak, transfer] {
                if (auto engine = weak.lock())
                    engine->post([engine, transfer] {
                        engine->end(*transfer, std::make_exception_ptr(HttpError(
                                                   HttpError::Kind::timeout, QStringLiteral("request timed out"))));
                    });
            });
        }
        send(transfer, transfer->request.url);
    }

    // Disposal: the subscriber is gone, so nothing is delivered.
    void cancel(Transfer& transfer) { end(transfer, nullptr); }

private:
    // Sends the request to `url`: the request's own, or where a redirect of a checked connection led.
    void send(const std::shared_ptr<Transfer>& transfer, const QUrl& url)
    {
        const HttpRequest& request = transfer->request;
        QNetworkRequest networkRequest(url);
        for (const auto& [name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Credentials never follow a redirect to another origin.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    !request.followsRedirects ? QNetworkRequest::ManualRedirectPolicy
                                    : hasHeader(request.headers, "Authorization")
                                        ? QNetworkRequest::SameOriginRedirectPolicy
                                        : QNetworkRequest::NoLessSafeRedirectPolicy);

        // The read-buffer bound only holds over HTTP/1.1.
        networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

        // Without a body (not even an empty one) the transfer is set up at once, so the read
        // buffer is bounded before any answer arrives.
        const bool bodyless = request.body.isEmpty() && request.method != "POST" && request.method != "PUT" &&
                              request.method != "PATCH";
        // Plain http goes over a connection of its own, judged once made: whatever the URL's name,
        // it may reach a port of this computer, and a pooled connection may lead to whoever held
        // the port when it was opened. Its redirects are followed here, each hop judged again.
        const bool checked = url.scheme() == QLatin1String("http");
        QNetworkReply* reply = checked ? new CheckedConnectionReply(networkRequest, request.method, request.body, manager_)
                               : bodyless ? manager_->sendCustomRequest(networkRequest, request.method)
                                          : manager_->sendCustomRequest(networkRequest, request.method, request.body);
        boundReadBuffer(reply);
        transfer->reply = reply;
        transfer->checked = checked;

        std::weak_ptr<Engine> weak = weak_from_this();
        transfer->connectBound.dispose();
        // Counted once it has a place to connect: one may wait behind others to its origin first.
        if (checked && request.connectTimeout.count() > 0) {
            auto* checkedReply = static_cast<CheckedConnectionReply*>(reply);
            if (checkedReply->connecting() == CheckedConnectionReply::Connecting::waiting)
                checkedReply->onPlaced([weak, transfer, reply = QPointer(reply)] {
                    if (auto engine = weak.lock())
                        engine->boundConnection(transfer, reply);
                });
            else
                boundConnection(transfer, reply);
        }
        // The body is taken as it arrives and counted against the cap; an answer that declares
        // a larger body is refused before any of it is read.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak, transfer] {
            if (auto engine = weak.lock())
                engine->checkDeclaredSize(*transfer);
        });
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply] { boundReadBuffer(reply); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak, transfer] {
            if (auto engine = weak.lock())
                engine->collect(*transfer);
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [weak, transfer] {
            if (auto engine = weak.lock())
                engine->finish(transfer);
        });
    }

    // Follows a redirect a checked connection delivered, as QtNetwork follows its own: never with
    // credentials in clear, and no more than its limit of hops. True when it was one.
    bool followed(const std::shared_ptr<Transfer>& transfer, int status)
    {
        QNetworkReply* reply = transfer->reply;
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
                              status == 308;
        if (!transfer->checked || !transfer->request.followsRedirects || !redirect || !reply->hasRawHeader("Location"))
            return false;
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        const char* refusal = hasHeader(transfer->request.headers, "Authorization")
                                  ? "a redirect is not followed with credentials over plain http"
                              : ++transfer->redirects > maxRedirects ? "too many redirects"
                              : !isWebScheme(target)                 ? "a redirect to neither http nor https"
                                                                     : nullptr;
        if (refusal) {
            end(*transfer, std::make_exception_ptr(HttpError(HttpError::Kind::transport, QString::fromLatin1(refusal))));
            return true;
        }
        // As browsers and QtNetwork do: a 303, and a 301 or 302 after a POST, fetch the target
        // with a GET and no body; 307 and 308 keep both.
        HttpRequest& request = transfer->request;
        if ((status == 303 && request.method != "GET" && request.method != "HEAD") ||
            ((status == 301 || status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body.clear();
            request.headers.removeIf([](const auto& header) {
                for (const char* name : {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"})
                    if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                        return true;
                return false;
            });
        }
        reply->disconnect();
        reply->deleteLater();
        transfer->body = {};
        transfer->declared = -1;
        send(transfer, target);
        return true;
    }

    // QtNetwork passes the bound to its HTTP thread only while a transfer is set up, and drops
    // it when set earlier: a request with a body is set up a turn of the event loop after it is
    // sent (its body is buffered first), and each redirect followed is a new transfer set up a
    // turn after `redirected`. So it is set now and once more after that turn.
    static void boundReadBuffer(QNetworkReply* reply)
    {
        reply->setReadBufferSize(readBufferSize);
        QMetaObject::invokeMethod(
            reply, [reply] { reply->setReadBufferSize(readBufferSize); }, Qt::QueuedConnection);
    }

    void boundConnection(const std::shared_ptr<Transfer>& transfer, const QPointer<QNetworkReply>& reply)
    {
        if (transfer->ended || transfer->reply != reply)
            return;
        std::weak_ptr<Engine> weak = weak_from_this();
        transfer->connectBound = scheduler_->scheduleAfter(transfer->request.connectTimeout, [weak, transfer, reply] {
            if (auto engine = weak.lock())
                engine->post([engine, transfer, reply] { engine->endUnconnected(transfer, reply); });
        });
    }

    // Ends the transfer when `reply` is still its own and the kernel has neither made nor refused
    // its connection. One not started yet (the event loop held up the whole bound) gets it again.
    void endUnconnected(const std::shared_ptr<Transfer>& transfer, const QPointer<QNetworkReply>& reply)
    {
        if (transfer->ended || !transfer->checked || !reply || transfer->reply != reply)
            return;
        switch (static_cast<CheckedConnectionReply*>(reply.data())->connecting()) {
        case CheckedConnectionReply::Connecting::starting:
            boundConnection(transfer, reply);
            return;
        case CheckedConnectionReply::Connecting::undecided:
            break;
        case CheckedConnectionReply::Connecting::waiting:
        case CheckedConnectionReply::Connecting::decided:
            return;
        }
        postConnectionFailed(reply->url(), true);
        end(*transfer, std::make_exception_ptr(HttpError(
                           HttpError::Kind::transport,
                           QStringLiteral("no connection to %1 could be made within %2 s")
                               .arg(reply->url().authority())
                               .arg(std::chrono::duration<double>(transfer->request.connectTimeout).count()))));
    }

    void postConnectionFailed(const QUrl& url, bool unconnected)
    {
        NotificationCenter::defaultCenter().post(connectionFailedNotification, this,
                                                 {{QStringLiteral("url"), url}, {QStringLiteral("unconnected"), unconnected}});
    }

    void checkDeclaredSize(Transfer& transfer)
    {
        QNetworkReply* reply = transfer.reply;
        if (transfer.ended || !reply || transfer.request.method == "HEAD")
            return;
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > transfer.request.maxBodySize)
            refuseAsTooLarge(transfer);
        else
            transfer.declared = known ? length : -1;
    }

    // Reads what arrived into the transfer's body; what would pass the cap is refused unread.
    // The read buffer's bound keeps what arrives at once small.
    void collect(Transfer& transfer)
    {
        QNetworkReply* reply = transfer.reply;
        if (transfer.ended || !reply)
            return;
        QByteArray& body = transfer.body;
        for (qint64 available = reply->bytesAvailable(); available > 0; available = reply->bytesAvailable()) {
            if (body.size() + available > transfer.request.maxBodySize) {
                refuseAsTooLarge(transfer);
                return;
            }
            if (body.isEmpty() && transfer.declared > 0)
                body.reserve(qsizetype(transfer.declared));
            const qsizetype at = body.size();
            // Growing in place: a large array's pages are moved, not copied, when it grows.
            body.resize(at + qsizetype(available));
            const qint64 read = reply->read(body.data() + at, available);
            body.resize(at + qsizetype(std::max<qint64>(read, 0)));
            if (read <= 0)
                return;
        }
    }

    void refuseAsTooLarge(Transfer& transfer)
    {
        end(transfer, std::make_exception_ptr(HttpError(HttpError::Kind::tooLarge, QStringLiteral("answer too large"))));
    }

    void finish(const std::shared_ptr<Transfer>& shared)
    {
        Transfer& transfer = *shared;
        collect(transfer);
        QNetworkReply* reply = transfer.reply;
        if (transfer.ended || !reply)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (isFailure(reply->error(), status)) {
            const auto* checked = transfer.checked ? static_cast<CheckedConnectionReply*>(reply) : nullptr;
            if (reply->error() == QNetworkReply::ConnectionRefusedError ||
                reply->error() == QNetworkReply::RemoteHostClosedError)
                postConnectionFailed(reply->url(), false);
            else if (checked && !checked->wasConnected() && reply->error() != QNetworkReply::HostNotFoundError)
                postConnectionFailed(reply->url(), true);
            end(transfer, std::make_exception_ptr(HttpError(HttpError::Kind::transport, reply->errorString())));
            return;
        }
        NotificationCenter::defaultCenter().post(answeredNotification, this, {{QStringLiteral("url"), reply->url()}});
        if (followed(shared, status))
            return;
        HttpResponse response;
        response.statusCode = status;
        response.body = std::exchange(transfer.body, {});
        response.body.squeeze();
        response.url = reply->url();
        for (const auto& pair : reply->rawHeaderPairs())
            response.headers.append(pair);
        auto observer = transfer.observer;
        end(transfer, nullptr);
        observer.onNext(response);
        observer.onCompleted();
    }

    // Ends the transfer once: stops the timer and the transfer, posts the completion, and
    // delivers `error` when there is one.
    void end(Transfer& transfer, std::exception_ptr error)
    {
        if (transfer.ended)
            return;
        transfer.ended = true;
        transfer.timeout.dispose();
        transfer.connectBound.dispose();
        transfer.body = {};
        // The reply's handlers see `ended` and ignore what the abort makes it emit.
        if (QNetworkReply* reply = transfer.reply) {
            if (reply->isRunning())
                reply->abort();
            reply->deleteLater();
        }
        if (transfer.started)
            notify(transfer, taskCompletedNotification);
        if (error)
            transfer.observer.onError(error);
    }

    void notify(const Transfer& transfer, const QString& name)
    {
        if (transfer.request.postsTaskNotifications)
            NotificationCenter::defaultCenter().post(
                name, this, {{QStringLiteral("url"), transfer.request.url}, {QStringLiteral("task"), transfer.task}});
    }

    rx::SchedulerPtr scheduler_;
    QNetworkAccessManager* manager_;
};

HttpClient::HttpClient(rx::SchedulerPtr timeoutScheduler)
    : engine_(std::make_shared<Engine>(std::move(timeoutScheduler)))
{
}

HttpClient::~HttpClient() = default;

rx::Observable<HttpResponse> HttpClient::request(HttpRequest request) const
{
    std::weak_ptr<Engine> weak = engine_;
    return rx::Observable<HttpResponse>::create([weak, request](rx::AnyObserver<HttpResponse> observer) {
        auto engine = weak.lock();
        if (!isWebScheme(request.url)) {
            observer.onError(std::make_exception_ptr(HttpError(
                HttpError::Kind::unsupportedScheme,
                QStringLiteral("not an http or https URL: %1").arg(request.url.toDisplayString()))));
            return rx::Disposable();
        }
        if (!engine) {
            observer.onError(std::make_exception_ptr(
                HttpError(HttpError::Kind::transport, QStringLiteral("the HTTP client is gone"))));
            return rx::Disposable();
        }
        auto transfer = std::make_shared<Transfer>(request, observer);
        engine->post([engine, transfer] { engine->start(transfer); });
        return rx::Disposable::create([weak, transfer] {
            if (auto engine = weak.lock())
                engine->post([engine, transfer] { engine->cancel(*transfer); });
        });
    });
}

} // namespace velora
