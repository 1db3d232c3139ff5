/*
 * Fetches a property list over HTTP and copies its acceptable entries into the defaults store.
 * updateConfigurationFile builds the address from the defaults, sends the request and has the
 * answer delivered on the main scheduler, where apply parses it and checks entry after entry. An
 * answer that is unusable as a whole ends the refresh with false, while a refused entry is logged
 * and skipped and the others still count.
 */
#include "RemoteConfig.h"

#include "foundation/Console.h"
#include "foundation/PropertyList.h"
#include "rx/Observable.h"
#include "rx/Schedulers.h"

#include <chrono>

namespace velora {

namespace {

// The file is a few hundred bytes; anything near this is not one.
constexpr qint64 kMaxFileSize = 1024 * 1024;

void report(const QString& description)
{
    console(QStringLiteral("RemoteConfig error: ") + description);
}

// A key as it can appear on one console line: control characters masked, length bounded.
QString printable(const QString& key)
{
    // The cut comes first and the dots mark it: a key of 81 characters shows 80 and then "...",
    // one of 80 shows whole.
    QString shown = key.left(80);
    for (QChar& c : shown) {
        if (!c.isPrint())
            c = QLatin1Char('?');
    }
    return shown.size() < key.size() ? shown + QStringLiteral("...") : shown;
}

// Values are never named: the file comes from the network.
void reject(const QString& key, const char* reason)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside a key stays plain
    // text.
    report(QStringLiteral("ignored \"%1\": %2").arg(printable(key), QLatin1String(reason)));
}

// Names under the reserved "example" domain never resolve: the built-in endpoint is one until a
// real address is configured, and asking for it would only print the same failure at every start.
bool isPlaceholder(const QUrl& url)
{
    // An address without a host counts as a placeholder too, as there is nothing to connect to.
    // "config.example" matches, "example.com" does not.
    const QString host = url.host();
    return host.isEmpty() || host == QLatin1String("example") || host.endsWith(QLatin1String(".example"));
}

} // namespace

const QString RemoteConfig::debugModeKey = QStringLiteral("RemoteConfigDebugMode");
const QString RemoteConfig::baseUrlKey = QStringLiteral("RemoteConfigBaseURL");
// The macro has to be a string literal, since it is joined to the scheme as an adjacent literal.
const QUrl RemoteConfig::defaultBaseUrl(QStringLiteral("https://" VELORA_REMOTE_CONFIG_HOST));

QString RemoteConfig::rawValue(Target target)
{
    return target == Target::production ? QStringLiteral("production") : QStringLiteral("development");
}

// The exact inverse of rawValue, case included; other text gives no target.
std::optional<RemoteConfig::Target> RemoteConfig::targetFromRawValue(const QString& rawValue)
{
    if (rawValue == QLatin1String("production"))
        return Target::production;
    if (rawValue == QLatin1String("development"))
        return Target::development;
    return std::nullopt;
}

RemoteConfig::RemoteConfig(std::shared_ptr<DefaultsStore> defaults, std::shared_ptr<HttpClient> client)
    : defaults_(std::move(defaults))
    , client_(std::move(client))
{
}

QUrl RemoteConfig::fileUrl() const
{
    // Both settings are read at each call, so a change takes effect with the next refresh.
    const auto configured = defaults_->value<QString>(baseUrlKey);
    QUrl url = configured ? QUrl(*configured) : defaultBaseUrl;
    const QString folder = defaults_->boolean(debugModeKey) ? QStringLiteral("debug") : QStringLiteral("prod");
    url.setPath(QStringLiteral("/velora-app-remote-config/%1/RemoteConfig.plist").arg(folder));
    return url;
}

void RemoteConfig::updateConfigurationFile(std::function<void(bool)> completion)
{
    HttpRequest request;
    request.url = fileUrl();
    request.timeout = std::chrono::seconds(30);
    request.maxBodySize = kMaxFileSize;
    auto finish = [completion](bool applied) {
        if (completion)
            completion(applied);
    };
    // Nothing is sent or printed here, and the completion runs before this call returns.
    if (isPlaceholder(request.url)) {
        finish(false);
        return;
    }
    // The answer's callback holds a bare `this`; keeping the subscription in bag_ ties it to this
    // object's life.
    client_->request(std::move(request))
        .observeOn(rx::Schedulers::main())
        .subscribe(
            [this, finish](const HttpResponse& response) { finish(apply(response)); },
            [finish](std::exception_ptr error) {
                report(describe(error));
                finish(false);
            })
        .disposed(bag_);
}

bool RemoteConfig::apply(const HttpResponse& response)
{
    // Only status 200 with a body is accepted; other success codes are refused as well.
    if (response.statusCode != 200 || response.body.isEmpty()) {
        report(QStringLiteral("nil"));
        return false;
    }
    QVariant root;
    try {
        root = readPropertyList(response.body);
    } catch (const PropertyListError& error) {
        report(error.message());
        return false;
    }
    // A property list may have an array or a single value at its root, which holds no keys to
    // apply.
    if (root.metaType().id() != QMetaType::QVariantMap) {
        report(QStringLiteral("nil"));
        return false;
    }
    const QVariantMap entries = root.toMap();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QString& key = it.key();
        // Tested before the fallback lookup, so these two are refused even if they have a
        // registered value.
        if (key == debugModeKey || key == baseUrlKey) {
            reject(key, "not a remote setting");
            continue;
        }
        const QVariant fallback = defaults_->registeredValue(key);
        if (!fallback.isValid()) {
            reject(key, "unknown key");
            continue;
        }
        // The types must be identical and nothing is converted: an integer is refused where the
        // fallback is a double.
        if (fallback.metaType() != it.value().metaType()) {
            reject(key, "wrong type");
            continue;
        }
        // Caught inside the loop, so one value the store refuses does not stop the entries after
        // it.
        try {
            defaults_->setObject(key, it.value());
        } catch (const DefaultsError&) {
            reject(key, "wrong type");
        }
    }
    // True means that the file was readable, even if each of its entries was refused.
    return true;
}

} // namespace velora
