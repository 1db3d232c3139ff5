/*
 * Turns events into JSON bodies and passes each to the local log and, if a collector is
 * configured, to a queue of HTTP posts. The constructor gathers what stays the same for every
 * event, such as screen size, language and identifiers, and send lays the event's own parameters
 * over it. The sender keeps at most one request in flight, and the end of one request starts the
 * next. Process-wide values are read once and cached.
 */
#include "DataHubTracker.h"

#include "AnalyticsLog.h"
#include "EventParameters.h"
#include "UserIdentificator.h"
#include "Tolvek/SystemInfo.h"
#include "foundation/Console.h"
#include "foundation/DefaultsStore.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/HttpClient.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QLocale>
#include <QScreen>
#include <QThread>
#include <deque>
#include <mutex>

namespace velora {

const QString DataHubTracker::collectorKey = QStringLiteral("analyticsCollectorURL");

namespace {

const QString kAppName = QStringLiteral("Velora Site");
const QString kUnknown = QStringLiteral("Unknown");

QString readScreenSize()
{
    // The cast gives null both when no application object exists and when it is not a GUI one, as
    // in a command-line program.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return QStringLiteral("Unknown Screen Frame");
    auto read = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return QStringLiteral("Unknown Screen Frame");
        const QRect frame = screen->geometry();
        return QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height());
    };
    // A blocking queued call to the current thread would deadlock, so the GUI thread reads
    // directly.
    if (QThread::currentThread() == app->thread())
        return read();
    QString size;
    // The caller sleeps until the GUI thread's event loop has run the lambda and filled in size.
    QMetaObject::invokeMethod(app, read, Qt::BlockingQueuedConnection, &size);
    return size;
}

// Once per process. Read without holding the lock, so a caller off the GUI thread can wait for
// the GUI thread without blocking it in turn.
QString screenSize()
{
    static std::mutex mutex;
    static std::optional<QString> value;
    {
        const std::lock_guard lock(mutex);
        if (value)
            return *value;
    }
    // Two threads may both get here and measure. The first to take the lock again stores its
    // value, and the other returns that one, so all callers agree.
    const QString size = readScreenSize();
    const std::lock_guard lock(mutex);
    if (!value)
        value = size;
    return *value;
}

QString firstPreferredLanguage()
{
    // Evaluated on the first call only; a language change shows after a restart.
    static const QString language = [] {
        const QStringList languages = userLanguages(QLocale::system().uiLanguages());
        return languages.isEmpty() ? QStringLiteral("Unknown Preferred Language") : languages.first();
    }();
    return language;
}

QString appVersionText()
{
    static const QString version = appVersion();
    return version;
}

// The endpoint under the user's collector setting; none, with one line, for a setting that
// would send elsewhere than to a secured host or this machine.
std::optional<QUrl> collectorEndpoint(const DefaultsStore& defaults)
{
    const QVariant setting = defaults.object(DataHubTracker::collectorKey);
    if (!setting.isValid())
        return std::nullopt;
    // Only a string is taken as a URL. A setting of another type becomes an empty URL and goes
    // through the same check below.
    const QUrl url(setting.typeId() == QMetaType::QString ? setting.toString() : QString(), QUrl::StrictMode);
    if (!isSecureOrLocal(url)) {
        console(QStringLiteral("Analytics are not sent: %1 must be an https URL, or http to this machine")
                    .arg(DataHubTracker::collectorKey));
        return std::nullopt;
    }
    // Normal relative resolution replaces whatever follows the last slash of the path: "/a/"
    // becomes "/a/actions", but "/a" becomes "/actions". A base with a path therefore needs its
    // trailing slash.
    return url.resolved(QUrl(QStringLiteral("actions")));
}

QString text(const std::optional<QString>& value) { return value.value_or(kUnknown); }

} // namespace

// Posts bodies one at a time, in the order given.
class DataHubTracker::Sender : public std::enable_shared_from_this<Sender> {
public:
    Sender(std::shared_ptr<HttpClient> client, QUrl endpoint) : client_(std::move(client)), endpoint_(std::move(endpoint)) {}

    void enqueue(QByteArray body)
    {
        {
            const std::lock_guard lock(mutex_);
            pending_.push_back(std::move(body));
            // A request is already running, and its completion will pick this body up. Starting
            // another here would break the one-at-a-time order.
            if (busy_)
                return;
            busy_ = true;
        }
        // Called after the lock is released, because startNext takes the same non-recursive mutex.
        startNext();
    }

private:
    void startNext()
    {
        QByteArray body;
        {
            const std::lock_guard lock(mutex_);
            // The empty check and the clearing of busy_ share one lock. A concurrent enqueue
            // either adds its body before the check or sees busy_ false and starts sending itself.
            if (pending_.empty()) {
                busy_ = false;
                return;
            }
            body = std::move(pending_.front());
            pending_.pop_front();
        }
        HttpRequest request;
        request.method = "POST";
        request.url = endpoint_;
        request.headers = {{"Content-Type", "application/json"},
                           {"Accept", "application/json"},
                           {"User-Agent", userAgent().toUtf8()}};
        request.body = std::move(body);
        // The identifiers go to the named host only.
        request.followsRedirects = false;
        // The answer is never read.
        request.maxBodySize = 64 * 1024;
        // The callbacks hold only a weak reference, so a running request does not keep the sender
        // alive. Once the tracker is gone, the chain stops and bodies still pending are dropped.
        std::weak_ptr<Sender> weak = weak_from_this();
        client_->request(std::move(request))
            .subscribe(
                [](const HttpResponse& response) {
                    // An error status is only printed; the completion handler still moves on to
                    // the next body.
                    if (!response.isSuccess())
                        console(QStringLiteral("Request failed with response %1, %2")
                                    .arg(response.statusCode)
                                    .arg(response.url.toString(QUrl::RemoveUserInfo)));
                },
                [weak](std::exception_ptr error) {
                    // The failed body has already left the queue, so it is not sent again.
                    console(QStringLiteral("Did fail to send analytics with error ") + describe(error));
                    if (auto self = weak.lock())
                        self->startNext();
                },
                [weak] {
                    if (auto self = weak.lock())
                        self->startNext();
                });
    }

    const std::shared_ptr<HttpClient> client_;
    const QUrl endpoint_;
    std::mutex mutex_;
    std::deque<QByteArray> pending_;
    // True from the enqueue that starts the chain until startNext finds the queue empty. Guarded
    // by mutex_, like pending_.
    bool busy_ = false;
};

// The collector setting is read once, here. A later change takes effect only in a newly built
// tracker.
DataHubTracker::DataHubTracker(std::shared_ptr<HttpClient> client, std::shared_ptr<DefaultsStore> defaults,
                               std::shared_ptr<UserIdentificator> provider, std::shared_ptr<AnalyticsLog> log)
    : provider_(std::move(provider)), log_(std::move(log)), endpoint_(collectorEndpoint(*defaults))
{
    baseParameters_ = {
        {QStringLiteral("v"), QStringLiteral("1")},
        {QStringLiteral("t"), QStringLiteral("event")},
        {QStringLiteral("an"), kAppName},
        {QStringLiteral("av"), appVersionText()},
        {QStringLiteral("sr"), screenSize()},
        {QStringLiteral("ul"), firstPreferredLanguage()},
    };
    // The identifiers are copied now, and a missing one is sent as "Unknown" rather than left out.
    baseParameters_.insert(QStringLiteral("mac"), text(provider_->mac()));
    baseParameters_.insert(QStringLiteral("uid"), text(provider_->uid()));
    baseParameters_.insert(QStringLiteral("cid"), text(provider_->cid()));
    // Without an endpoint there is no sender, and events go to the log alone.
    if (endpoint_)
        sender_ = std::make_shared<Sender>(std::move(client), *endpoint_);
}

DataHubTracker::~DataHubTracker() = default;

void DataHubTracker::send(const TrackerService::Event& event) noexcept
{
    try {
        QJsonObject body = baseParameters_;
        const QJsonObject parameters = eventParameters(event);
        // insert replaces an existing key, so the event's value wins over a base parameter of the
        // same name.
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            body.insert(it.key(), it.value());
        log_->append(body);
        if (sender_)
            sender_->enqueue(QJsonDocument(body).toJson(QJsonDocument::Compact));
    } catch (...) {
        // Analytics never disturb the caller; the event is lost.
    }
}

QString DataHubTracker::userAgent()
{
    // Version 1.2 on system 6.8.0 gives "Velora Site/1.2 (X11; Linux 6_8_0)".
    static const QString agent = QStringLiteral("%1/%2 (X11; Linux %3)")
                                     .arg(kAppName, appVersionText(), osVersion().replace(QLatin1Char('.'), QLatin1Char('_')));
    return agent;
}

} // namespace velora
