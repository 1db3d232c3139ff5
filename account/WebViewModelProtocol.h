#pragma once

#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace velora {

// A page to load from the network.
struct WebRequest {
    enum class CachePolicy { useProtocol, reloadIgnoringLocalCache };
    QUrl url;
    CachePolicy cachePolicy = CachePolicy::useProtocol;
    int timeoutSeconds = 60;
};

// A page given as text; relative references resolve against `root`.
struct HtmlPage {
    QString html;
    std::optional<QUrl> root;
};

// Why a page did not load.
struct WebLoadError {
    QString description;
    // The address that failed when it is a plain-http port of this computer where another user
    // listens, from where the web profile loads nothing (after a redirect, not the one asked for).
    std::optional<QUrl> anotherUsersAddress;
    // The page that did not load.
    QUrl address;
    // It was the answer to a form the user sent: what the form asked may or may not be done.
    bool formSent = false;
};

// What the web page screen tells its model.
struct WebViewAction {
    enum class Kind { didFinishLoad, receive, cancel, didStartLoad, viewWillAppear, viewWillDisappear };

    Kind kind;
    // didFinishLoad: the failure, none when the page loaded.
    std::optional<WebLoadError> error;
    // receive: the posted object; each of its values is itself an object.
    QVariantMap message;
    // receive: the address of the page that posted it; cancel: the page Escape was pressed on.
    QUrl pageUrl;

    static WebViewAction didFinishLoad(std::optional<WebLoadError> error = std::nullopt)
    {
        return {Kind::didFinishLoad, std::move(error), {}, {}};
    }
    static WebViewAction receive(QVariantMap message, QUrl pageUrl = {})
    {
        return {Kind::receive, std::nullopt, std::move(message), std::move(pageUrl)};
    }
    // Escape, on the page at `pageUrl` (none for the Back of a page that did not load).
    static WebViewAction cancel(QUrl pageUrl = {}) { return {Kind::cancel, std::nullopt, {}, std::move(pageUrl)}; }
    static WebViewAction didStartLoad() { return {Kind::didStartLoad, std::nullopt, {}, {}}; }
    static WebViewAction viewWillAppear() { return {Kind::viewWillAppear, std::nullopt, {}, {}}; }
    static WebViewAction viewWillDisappear() { return {Kind::viewWillDisappear, std::nullopt, {}, {}}; }
};

// The model of a web page screen. Its streams deliver on the main thread and give a new
// subscriber their latest value.
class WebViewModelProtocol {
public:
    virtual ~WebViewModelProtocol() = default;

    // The name under which the page posts its messages.
    virtual QString eventName() const = 0;
    virtual rx::AnyObserver<WebViewAction> actions() = 0;
    virtual rx::Observable<WebRequest> loadRequest() = 0;
    virtual rx::Observable<HtmlPage> loadHtml() = 0;
    virtual rx::Observable<bool> placeholderHidden() = 0;
    virtual rx::Observable<bool> progressHidden() = 0;
    // Asks the screen to go back to the first page it showed, as the user left it.
    virtual rx::Observable<rx::Unit> returnToFirstPage() { return rx::Observable<rx::Unit>::empty(); }
    // A script that brings a page up to date with the program (a sign-in since it was written),
    // run in each page as it comes and again at each new value.
    virtual rx::Observable<QString> pageUpdate() { return rx::Observable<QString>::empty(); }
    // What the screen says in place of a page it may not show; none while pages show.
    virtual rx::Observable<std::optional<QString>> refusal()
    {
        return rx::Observable<std::optional<QString>>::just(std::nullopt);
    }

    // The pages (by origin: scheme, host, port) whose messages count and that the screen may
    // show; a main-frame navigation anywhere else goes to the browser.
    virtual QList<QUrl> allowedOrigins() const = 0;
};

// Whether `url` has the origin of one of `origins`.
bool isOfOrigin(const QUrl& url, const QList<QUrl>& origins);

// Whether a message of the page at `url` counts: it has the origin of one of `origins`, and
// anything may be sent there (mayReach): another user's listener may hold its port now.
bool hasAllowedOrigin(const QUrl& url, const QList<QUrl>& origins);

// A posted message as the screen hands it on: a JSON object of at most 64 KiB whose every
// top-level value is an object; none for anything else.
std::optional<QVariantMap> webMessage(const QByteArray& json);

} // namespace velora
