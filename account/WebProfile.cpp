#include "WebProfile.h"

#include "Networking/VeloraConst.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "Service/ServiceInjectable.h"
#include "foundation/ConnectionGate.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/Paths.h"

#include <QApplication>
#include <QDateTime>
#include <QNetworkCookie>
#include <QPointer>
#include <QQuickWindow>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace velora {

namespace {

QNetworkCookie accountCookie(const QUrl& loginPath, const QString& token)
{
    QNetworkCookie cookie(WebProfile::accountCookieName.toUtf8(), token.toUtf8());
    cookie.setPath(loginPath.path().isEmpty() ? QStringLiteral("/") : loginPath.path());
    cookie.setHttpOnly(true);
    cookie.setSecure(loginPath.scheme() == QLatin1String("https"));
    return cookie;
}

int effectivePort(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

struct ContainerAccess : ServiceInjectable {};

// The web engine shares its GL contexts with the widgets, which must be asked before the
// application object exists. Linked into a binary this runs ahead of main(); loaded with the
// first page the application exists already, and asking then only warns.
const bool sharesContexts = [] {
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// The pages draw in software. A view that draws through the GPU makes Qt make the shown window it
// joins again (destroyed and mapped anew: the window flashes), and a window ready for one from its
// start would load the GL driver into every run that never shows a page. The pages are light
// enough for the processor. Set before the engine starts and before its first view.
const bool drawsInSoftware = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}();

// A switch's name, without its dashes and value; empty for a word that is no switch.
QByteArray switchName(const QByteArray& word)
{
    const QByteArray name = word.startsWith("--") ? word.mid(2) : word.startsWith('-') ? word.mid(1) : QByteArray();
    const qsizetype equals = name.indexOf('=');
    return name.left(equals < 0 ? name.size() : equals);
}

// Refuses every request of the profile's pages (main frames, their parts, form posts) to a
// plain-http port of this computer whose listener is not this user's, named by an address or
// localhost, with a console line and before the engine tries. A name is left to the gate, which
// looks it up itself: a lookup here could answer otherwise than the gate's, and would hold the
// window. Qt calls it on the UI thread.
class LocalServiceInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (isResolvedWithoutLookup(url.host()) && !mayReach(url))
            info.block(true);
    }
};

} // namespace

QByteArray WebProfile::withDisabledFeatures(const QByteArray& flags, const QByteArrayList& features)
{
    // The engine splits the switches at spaces and keeps only the last of a name: every
    // --disable-features becomes one, where the first stood.
    QByteArrayList switches;
    QByteArrayList disabled;
    qsizetype merged = -1;
    for (const QByteArray& word : flags.split(' ')) {
        if (word.isEmpty())
            continue;
        if (switchName(word) != "disable-features") {
            switches << word;
            continue;
        }
        if (merged < 0)
            merged = switches.size();
        const qsizetype equals = word.indexOf('=');
        for (const QByteArray& feature : word.mid(equals < 0 ? word.size() : equals + 1).split(','))
            if (!feature.isEmpty() && !disabled.contains(feature))
                disabled << feature;
    }
    for (const QByteArray& feature : features)
        if (!disabled.contains(feature))
            disabled << feature;
    switches.insert(merged < 0 ? switches.size() : merged, "--disable-features=" + disabled.join(','));
    return switches.join(' ');
}

QByteArray WebProfile::engineSwitches(const QByteArray& flags, const QByteArray& gate)
{
    // Any other way of choosing a proxy outranks the proxy server given, whatever their order:
    // the user's are dropped, so every connection goes through the gate.
    static const QByteArrayList proxyChoices = {"no-proxy-server", "proxy-auto-detect", "proxy-pac-url", "proxy-server",
                                                "proxy-bypass-list"};
    QByteArrayList kept;
    for (const QByteArray& word : flags.split(' '))
        if (!proxyChoices.contains(switchName(word)))
            kept << word;
    // The engine's own connections ahead of a request (a preconnect as a navigation starts, on a
    // press of a link) pass no interceptor: they are switched off. WebRTC's UDP, which no proxy
    // carries, is dropped; its TCP goes through the gate with every other connection.
    return withDisabledFeatures(kept.join(' '), {"NavigationRequestPreconnect", "AnchorElementInteraction"}) +
           " --force-webrtc-ip-handling-policy=disable_non_proxied_udp " + gate;
}

QWebEngineProfile* WebProfile::make(const QString& name, const QString& storagePath, const QUrl& site, QObject* parent)
{
    // The gate takes its port with the first profile, and the engine reads its switches as the
    // first profile starts it: a program that shows no page holds no port. Set again for a later
    // profile, they change nothing.
    ConnectionGate::shared().open(site.host(), quint16(effectivePort(site)));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
                                                         ConnectionGate::shared().engineSwitches()));
    auto* profile = new QWebEngineProfile(name, parent);
    profile->setPersistentStoragePath(storagePath);
    profile->setCachePath(storagePath + QStringLiteral("/cache"));
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    // The account cookie carries the token, which is kept only in the secret store.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new LocalServiceInterceptor(profile));
    profile->settings()->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    // A load that fails leaves the page as it was, with no error page of the engine's: the window
    // says why in its own words.
    profile->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    return profile;
}

QWebEngineProfile* WebProfile::shared()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // Its pages may outlive the application object's children: they go with it when the event
        // loop ends, ahead of the web engine.
        const QUrl site(VeloraConst::target().loginPath);
        profile = make(QStringLiteral("Velora"), paths::dataDir() + QStringLiteral("/web"), site);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, profile, [] { release(profile); });
        static rx::Disposable binding;
        binding.dispose();
        binding = bindAccountToken(*profile, ContainerAccess().services().preferences()->reactive()->token().asObservable(),
                                   site);
    }
    return profile;
}

void WebProfile::release(QWebEngineProfile* profile)
{
    QList<QPointer<QWebEngineView>> views;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* view = qobject_cast<QWebEngineView*>(widget);
        const auto* page = view ? view->findChild<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (page && page->profile() == profile)
            views << view;
    }
    for (const QPointer<QWebEngineView>& view : views)
        delete view.data();
    delete profile;
}

rx::Disposable WebProfile::bindAccountToken(QWebEngineProfile& profile, rx::Observable<std::optional<QString>> token,
                                            const QUrl& loginPath)
{
    const QUrl origin = loginPath.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Cookies go to every port of a host: other services on the account site's host, such as
    // another user's on a loopback port, get none; nor does the site's own port while another
    // user listens there. Runs on the web engine's network thread.
    profile.cookieStore()->setCookieFilter([origin](const QWebEngineCookieStore::FilterRequest& request) {
        const QUrl& url = request.origin;
        return url.host() != origin.host() || (url.scheme() == origin.scheme() &&
                                               effectivePort(url) == effectivePort(origin) && mayCarryCredentials(url));
    });
    return token.distinctUntilChanged().subscribe(
        [store = QPointer<QWebEngineCookieStore>(profile.cookieStore()), origin, loginPath](const std::optional<QString>& value) {
            if (!store)
                return;
            if (value) {
                store->setCookie(accountCookie(loginPath, *value), origin);
                return;
            }
            // An expired cookie of the same name and path replaces, and so removes, the live one.
            QNetworkCookie expired = accountCookie(loginPath, {});
            expired.setExpirationDate(QDateTime::fromSecsSinceEpoch(0));
            store->setCookie(expired, origin);
        });
}

} // namespace velora
