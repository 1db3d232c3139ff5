#include "WebProfile.h"

#include "Networking/VeloraConst.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "Service/ServiceInjectable.h"
#include "foundation/ConsoleLatch.h"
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
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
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

// The engine's own connections ahead of a request (a preconnect as a navigation starts, on a
// press of a link) pass no interceptor: they are switched off before the engine starts. So is
// WebRTC's UDP, as far as a switch goes (the engine's last switch of a name counts, so this one
// does); the pages lose WebRTC itself below.
const bool predictsNothing = [] {
    QByteArray flags = WebProfile::withDisabledFeatures(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
                                                        {"NavigationRequestPreconnect", "AnchorElementInteraction"});
    flags += " --force-webrtc-ip-handling-policy=disable_non_proxied_udp";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    return true;
}();

// Whether `url` is plain http (or a web socket) to a name the web engine would look up itself. Its
// answer may differ from any lookup here, as a name that answered a remote address may next answer
// 127.0.0.1, and the window would wait for one made here. The pages need none: their own service is
// an address or localhost whenever it is plain http (VELORA_CATALOGUE_URL allows nothing else).
bool isPlainHttpToAName(const QUrl& url)
{
    return (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("ws")) &&
           !isResolvedWithoutLookup(url.host());
}

// Refuses every request of the profile's pages (main frames, their parts, form posts) to a
// plain-http port of this computer whose listener is not this user's, so the engine opens no
// connection to another user's listener it could later reuse, and to any plain-http name at once.
// Qt calls it on the UI thread.
class LocalServiceInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (isPlainHttpToAName(url)) {
            const QString origin = originOf(url);
            named_.fail(QStringLiteral("The account pages load nothing over plain http from %1: only an address or "
                                       "localhost is loaded over plain http, as the web engine looks any other name up "
                                       "itself, and it may then name another user's port on this computer")
                            .arg(origin),
                        origin);
            info.block(true);
            return;
        }
        if (!mayReach(url))
            info.block(true);
    }

private:
    // Each name's origin is said once.
    ConsoleLatch named_;
};

// WebRTC sends to STUN and TURN servers and to a peer's candidates at any port of this computer,
// over TCP too, and passes no interceptor; no switch or setting of the engine's takes it away. The
// pages use none: its interfaces are gone from every frame before anything of the page runs there.
// A blank frame a page has just made, or one it sends to a document of its own making, gets the
// script only a moment later, so each window also strips every same-origin frame of the page as a
// node is put into its document (by any method or setter: the legacy insertion event is heard
// before the method returns, though after the scripts put in with the node have run), as the
// parser adds nodes (before its next script runs), as a page reads a frame's window or document
// from its element and as a frame loads. The page may replace any of its own built-ins, so the
// guard calls only those it took before the page's first script. Objects and embeds are taken out
// as they are put in: the pages need none.
QWebEngineScript withoutWebRtc()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("velora-no-webrtc"));
    script.setSourceCode(QStringLiteral(R"JS((function () {
'use strict';
var apply = Reflect.apply, describe = Object.getOwnPropertyDescriptor, define = Object.defineProperty;
var isOwn = Object.prototype.hasOwnProperty, has = WeakSet.prototype.has, add = WeakSet.prototype.add;
var listen = EventTarget.prototype.addEventListener, targetOf = describe(Event.prototype, 'target').get;
var Observer = MutationObserver, observe = Observer.prototype.observe;
var viewOf = describe(Document.prototype, 'defaultView').get, matches = Element.prototype.matches;
var queryElement = Element.prototype.querySelectorAll, queryDocument = Document.prototype.querySelectorAll;
var countOf = describe(NodeList.prototype, 'length').get, item = NodeList.prototype.item;
var detach = Element.prototype.remove;
var names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCSessionDescription', 'RTCIceCandidate',
    'RTCDataChannel', 'RTCRtpSender', 'RTCRtpReceiver', 'RTCRtpTransceiver', 'RTCDtlsTransport', 'RTCIceTransport',
    'RTCSctpTransport', 'RTCCertificate', 'RTCDTMFSender', 'RTCEncodedAudioFrame', 'RTCEncodedVideoFrame'];
var inserting = ['appendChild', 'insertBefore', 'replaceChild', 'append', 'prepend', 'before', 'after', 'replaceWith',
    'replaceChildren', 'insertAdjacentElement', 'insertAdjacentHTML', 'write', 'writeln', 'execCommand', 'insertNode',
    'surroundContents'];
var types = ['Node', 'Element', 'CharacterData', 'DocumentType', 'Document', 'DocumentFragment', 'ShadowRoot', 'Range'];
var owners = ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement', 'HTMLEmbedElement'];
var guarded = new WeakSet();
// A window's frames by index, up to the first missing: the page may replace its length.
function sweep(win) {
    for (var i = 0; ; i++) {
        var child;
        try { child = win[i]; } catch (e) { return; }
        if (!child) return;
        guard(child);
        sweep(child);
    }
}
function sweepAll() {
    // A window's methods insert nodes into any document of the page.
    guard(window.top);
    sweep(window.top);
}
function guardOf(value) {
    var win = value;
    try { win = apply(viewOf, value, []); } catch (e) {}
    if (win) guard(win);
    return value;
}
function strip(node) {
    try { if (apply(matches, node, ['object, embed'])) { apply(detach, node, []); return; } } catch (e) {}
    var found;
    try { found = apply(queryElement, node, ['object, embed']); } catch (e) {
        try { found = apply(queryDocument, node, ['object, embed']); } catch (e2) { return; }
    }
    for (var i = apply(countOf, found, []) - 1; i >= 0; i--) apply(detach, apply(item, found, [i]), []);
}
function guard(win) {
    // Once for each document: a frame keeps its window from one document to the next.
    var doc;
    try { doc = win.document; } catch (e) { return; }
    if (!doc || apply(has, guarded, [doc])) return;
    apply(add, guarded, [doc]);
    for (var n = 0; n < names.length; n++) try { delete win[names[n]]; } catch (e) {}
    function after(owner, name) {
        if (!owner || !apply(isOwn, owner, [name])) return;
        var original = owner[name];
        if (typeof original !== 'function') return;
        owner[name] = function () { try { return apply(original, this, arguments); } finally { sweepAll(); } };
    }
    function reading(owner, name) {
        var d = owner && describe(owner, name);
        if (!d) return;
        if (!d.get) { var call = d.value; owner[name] = function () { return guardOf(apply(call, this, arguments)); }; return; }
        define(owner, name, {__proto__: null, configurable: true, enumerable: d.enumerable,
            get: function () { return guardOf(apply(d.get, this, [])); }, set: d.set});
    }
    function writing(owner, name) {
        var d = owner && describe(owner, name);
        if (!d || !d.set) return;
        define(owner, name, {__proto__: null, configurable: true, enumerable: d.enumerable, get: d.get,
            set: function (value) { try { apply(d.set, this, [value]); } finally { sweepAll(); } }});
    }
    for (var t = 0; t < types.length; t++) {
        var type = win[types[t]];
        for (var m = 0; m < inserting.length; m++) after(type && type.prototype, inserting[m]);
    }
    // A document opened again has lost its listeners and its window's.
    var open = win.Document.prototype.open;
    win.Document.prototype.open = function () {
        try { return apply(open, this, arguments); } finally { listenTo(guardOf(this)); sweepAll(); }
    };
    writing(win.Element.prototype, 'innerHTML');
    writing(win.Element.prototype, 'outerHTML');
    writing(win.ShadowRoot.prototype, 'innerHTML');
    for (var o = 0; o < owners.length; o++) {
        var p = win[owners[o]] && win[owners[o]].prototype;
        reading(p, 'contentWindow');
        reading(p, 'contentDocument');
        reading(p, 'getSVGDocument');
    }
    listenTo(doc);
    // The parser's nodes: its next script runs only after these are heard.
    try {
        apply(observe, new Observer(function () { strip(doc); sweepAll(); }),
              [doc, {__proto__: null, childList: true, subtree: true}]);
    } catch (e) {}
    strip(doc);
    sweepAll();
}
function inserted(event) {
    strip(apply(targetOf, event, []));
    sweepAll();
}
function listenTo(doc) {
    try {
        // Any node put into the document, by any method or setter, before the method returns:
        // the first listener on the window's capture is the first to hear it.
        apply(listen, apply(viewOf, doc, []), ['DOMNodeInserted', inserted, true]);
        // A frame that loaded a document of the page's own making (a frame's load passes the
        // document, not the window).
        apply(listen, doc, ['load', sweepAll, true]);
    } catch (e) {}
}
guard(window);
})();)JS"));
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    return script;
}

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
        const QByteArray name = word.startsWith("--") ? word.mid(2) : word.startsWith('-') ? word.mid(1) : QByteArray();
        const qsizetype equals = name.indexOf('=');
        if (name.left(equals < 0 ? name.size() : equals) != "disable-features") {
            switches << word;
            continue;
        }
        if (merged < 0)
            merged = switches.size();
        for (const QByteArray& feature : name.mid(equals < 0 ? name.size() : equals + 1).split(','))
            if (!feature.isEmpty() && !disabled.contains(feature))
                disabled << feature;
    }
    for (const QByteArray& feature : features)
        if (!disabled.contains(feature))
            disabled << feature;
    switches.insert(merged < 0 ? switches.size() : merged, "--disable-features=" + disabled.join(','));
    return switches.join(' ');
}

QWebEngineProfile* WebProfile::make(const QString& name, const QString& storagePath, QObject* parent)
{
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
    profile->scripts()->insert(withoutWebRtc());
    return profile;
}

QWebEngineProfile* WebProfile::shared()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // Its pages may outlive the application object's children: they go with it when the event
        // loop ends, ahead of the web engine.
        profile = make(QStringLiteral("Velora"), paths::dataDir() + QStringLiteral("/web"));
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, profile, [] { release(profile); });
        static rx::Disposable binding;
        binding.dispose();
        binding = bindAccountToken(*profile, ContainerAccess().services().preferences()->reactive()->token().asObservable(),
                                   QUrl(VeloraConst::target().loginPath));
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
