#include "WebViewController.h"

#include "ErrorView.h"
#include "HeldKeys.h"
#include "Rivulo/Replace.h"
#include "UI/ActivityIndicator.h"
#include "UI/Appearance.h"
#include "UI/ColoredView.h"
#include "UI/DraggableEffectView.h"
#include "UI/EmptyViewPlaceholder.h"
#include "WebProfile.h"
#include "WebPages.h"
#include "WebView.h"
#include "WebViewHandler.h"
#include "WebViewModelProtocol.h"
#include "foundation/EndpointPolicy.h"
#include "kit/Nib.h"
#include "kit/Workspace.h"
#include "rx/Schedulers.h"
#include "rx/qt/Binder.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <csignal>

namespace velora {

namespace {

// The origin as the page's scripts see it ("http://127.0.0.1:8470", "qrc:").
QString scriptOrigin(const QUrl& url)
{
    if (url.host().isEmpty())
        return url.scheme() + QLatin1Char(':');
    QString origin = url.scheme() + QStringLiteral("://") + url.host();
    if (url.port() != -1)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

// The page's own post function: a message to its own window, where only the program's
// isolated script hears it.
QString mainWorldSource(const QString& eventName)
{
    const QString name = QString::fromUtf8(QJsonDocument(QJsonArray{eventName}).toJson(QJsonDocument::Compact));
    return QStringLiteral(R"JS((function () {
    var name = %1[0];
    var post = function (body) { window.postMessage({veloraEvent: name, message: body}, '*'); };
    window.webkit = window.webkit || {};
    window.webkit.messageHandlers = window.webkit.messageHandlers || {};
    window.webkit.messageHandlers[name] = {postMessage: post};
})();)JS").arg(name);
}

// Runs apart from the page's scripts: passes on only messages of the main frame to itself
// from an allowed origin, as JSON.
QString isolatedWorldSource(const QString& eventName, const QStringList& origins)
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channelScript.open(QIODevice::ReadOnly);
    const QString data = QString::fromUtf8(
        QJsonDocument(QJsonArray{eventName, QJsonArray::fromStringList(origins)}).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(channelScript.readAll()) + QStringLiteral(R"JS(
(function () {
    var data = %1, name = data[0], allowed = data[1];
    var handler = null, waiting = [], keysWanted = false;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        handler = channel.objects.veloraHandler;
        waiting.forEach(function (json) { handler.post(json); });
        waiting = [];
        if (keysWanted)
            handler.takesKeys();
    });
    // Says when keys sent to the page reach it: once its document has the keyboard and a frame
    // has been drawn since, for the engine drops what comes before the page first drew.
    window.veloraWhenTakingKeys = function () {
        var drawn = function () {
            requestAnimationFrame(function () {
                requestAnimationFrame(function () {
                    if (handler) handler.takesKeys(); else keysWanted = true;
                });
            });
        };
        if (document.hasFocus())
            drawn();
        else
            window.addEventListener('focus', drawn, {once: true});
    };
    window.addEventListener('message', function (event) {
        if (event.source !== window || allowed.indexOf(event.origin) < 0)
            return;
        var envelope = event.data;
        if (!envelope || typeof envelope !== 'object' || envelope.veloraEvent !== name)
            return;
        var json;
        try { json = JSON.stringify(envelope.message); } catch (e) { return; }
        if (typeof json !== 'string' || json.length > 65536)
            return;
        if (handler) handler.post(json); else waiting.push(json);
    });
})();)JS").arg(data);
}

// Puts the cursor in the page's first field, or on a page without one its first control (a reader
// names the page as a whole as nothing), unless the page put it somewhere already, as the
// page's content is there and before it shows: the page's own `autofocus` acts only while its view
// has the keyboard as it loads, and the view takes it only once the page shows.
QString focusFirstField()
{
    return QStringLiteral(R"JS((function (stops) {
    var active = document.activeElement;
    if (active && active !== document.body)
        return;
    var field = stops.find(function (each) { return each.hasAttribute('autofocus'); }) || stops.find(function (each) {
        return each.matches('input:not([type]), input[type=text], input[type=password], input[type=email], textarea');
    }) || stops[0];
    if (field)
        field.focus();
})(%1);)JS").arg(WebView::tabStops());
}

QWebEngineScript script(const QString& name, const QString& source, quint32 world)
{
    QWebEngineScript result;
    result.setName(name);
    result.setSourceCode(source);
    result.setWorldId(world);
    result.setInjectionPoint(QWebEngineScript::DocumentCreation);
    result.setRunsOnSubFrames(false);
    return result;
}

// Opens `url` in the browser unless it leads to another user's listener. Judged off the window's
// thread, as its name may need a lookup, and in the order the page asked.
void openInBrowser(const QUrl& url)
{
    // Never destroyed: a lookup may still run when the program ends.
    static QThreadPool* const judge = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        return pool;
    }();
    judge->start([url] {
        if (mayReach(url))
            QMetaObject::invokeMethod(qApp, [url] { kit::Workspace::shared().open(url); });
    });
}

// Keeps the main frame on the allowed pages: a navigation elsewhere opens in the browser.
class WebPage final : public QWebEnginePage {
public:
    WebPage(QWebEngineProfile* profile, QList<QUrl> allowed, QObject* parent)
        : QWebEnginePage(profile, parent), allowed_(std::move(allowed))
    {
    }

    // The next main-frame navigation is the program's own load.
    void expectLoad() { expectingLoad_ = true; }
    // The last main-frame navigation sent a form.
    bool formSent() const { return formSent_; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame)
            return true;
        formSent_ = type == NavigationTypeFormSubmitted;
        if (std::exchange(expectingLoad_, false))
            return true;
        // Another user's page is refused here rather than by the profile alone: an error page
        // in the history would come back opaque in place of the page as it was left.
        if (isOfOrigin(url, allowed_))
            return listenerOwnerAt(url) != ListenerOwner::anotherUser;
        // The browser follows the same rule: it would take what the page sends (a GET form's
        // fields) to another user's listener.
        if (type != NavigationTypeRedirect && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
            openInBrowser(url);
        return false;
    }

private:
    QList<QUrl> allowed_;
    bool expectingLoad_ = false;
    bool formSent_ = false;
};

QList<QObject*> makeLayout(QObject* owner)
{
    auto* controller = qobject_cast<WebViewController*>(owner);
    auto* view = new QWidget;
    view->setObjectName(WebViewController::nibName);
    auto* stack = new QGridLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* effect = new DraggableEffectView(view);
    effect->setObjectName(QStringLiteral("effectView"));
    auto* color = new ColoredView(view);
    color->setObjectName(QStringLiteral("colorView"));
    color->setBackgroundColor(QColor(Qt::white));
    auto* container = new QWidget(view);
    container->setObjectName(QStringLiteral("container"));
    // Laid out while hidden, so the page loads at the size it shows at.
    QSizePolicy keepsSize = container->sizePolicy();
    keepsSize.setRetainSizeWhenHidden(true);
    container->setSizePolicy(keepsSize);
    auto* placeholder = new EmptyViewPlaceholder(view);
    placeholder->setObjectName(QStringLiteral("placeholderView"));
    auto* progress = new ActivityIndicator(view);
    progress->setObjectName(QStringLiteral("progressView"));
    progress->setFixedSize(32, 32);
    // Presses go through to what lies under it.
    progress->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(effect, 0, 0);
    stack->addWidget(color, 0, 0);
    // A strip above the page where a press moves the window; the main window's Close button
    // sits in it.
    auto* margins = new QVBoxLayout;
    margins->setContentsMargins(0, backButtonStripHeight, 0, 0);
    margins->addWidget(container);
    // In the page's place rather than beside it: the hidden page keeps its size, and would
    // leave the refusal the few lines its hint asks for.
    auto* refusalPlace = new QVBoxLayout;
    refusalPlace->setContentsMargins(0, backButtonStripHeight, 0, 0);
    // Opaque, over the offline placeholder as well: the refusal says more.
    auto* refusal = new QWidget(view);
    refusal->setObjectName(QStringLiteral("refusalView"));
    refusal->setAutoFillBackground(true);
    QPalette white = refusal->palette();
    white.setColor(QPalette::Window, Qt::white);
    refusal->setPalette(white);
    refusal->hide();
    auto* refusalColumn = new QVBoxLayout(refusal);
    refusalColumn->setContentsMargins(48, 24, 48, 48);
    // The text fills the upper half down to the button, so it wraps at any length: a wrapped
    // label sized by its hint is laid out one line high.
    auto* refusalText = new QLabel(refusal);
    refusalText->setObjectName(QStringLiteral("refusalText"));
    refusalText->setWordWrap(true);
    refusalText->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    refusalText->setFixedWidth(440);
    refusalText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    refusalColumn->addWidget(refusalText, 1, Qt::AlignHCenter);
    refusalColumn->addSpacing(16);
    auto* back = new QPushButton(QObject::tr("Back"), refusal);
    back->setObjectName(QStringLiteral("refusalBack"));
    // Return presses it as Space does, as on the desktop's own pages.
    back->setAutoDefault(true);
    refusalColumn->addWidget(back, 0, Qt::AlignHCenter);
    refusalColumn->addStretch(1);
    refusalPlace->addWidget(refusal);
    stack->addLayout(margins, 0, 0);
    stack->addLayout(refusalPlace, 0, 0);
    stack->addWidget(placeholder, 0, 0);
    // Over the middle of an empty screen; over a page, in the strip above it, clear of the
    // page's own controls (a form's button sent and waiting).
    auto* progressPlace = new QVBoxLayout;
    progressPlace->setObjectName(QStringLiteral("progressPlace"));
    progressPlace->setContentsMargins(0, (backButtonStripHeight - progress->height()) / 2, 0, 0);
    progressPlace->addWidget(progress, 0, Qt::AlignCenter);
    stack->addLayout(progressPlace, 0, 0);
    effect->lower();
    if (controller) {
        controller->setView(view);
        controller->effectView = effect;
        controller->colorView = color;
        controller->container = container;
        controller->placeholderView = placeholder;
        controller->progressView = progress;
        controller->refusalView = refusal;
    }
    return {view};
}

QList<QObject*> makeErrorView(QObject* owner)
{
    auto* content = new QWidget;
    if (auto* view = qobject_cast<AbstractView*>(owner))
        view->setOutlet(QStringLiteral("view"), content);
    return {content};
}

} // namespace

const QString WebViewController::nibName = QStringLiteral("WebViewController");

struct WebViewController::Private {
    QWebEngineProfile* profile = nullptr;
    QPointer<WebView> webView;
    QPointer<WebPage> page;
    bool loading = false;
    // Whether a page loaded in the view: until then it stays hidden. A load that fails later
    // leaves the page as it was (the engine puts no error page of its own in its place).
    bool pageLoaded = false;
    bool refused = false;
    QString pageUpdate;
    // The web engine takes seconds to start: until the first page ends loading the screen would
    // be blank, so the indicator runs meanwhile, whatever the model says.
    bool pageEnded = false;
    bool progressHidden = true;
    rx::Disposable timeout;
    // The program's last load, made again for a page whose process ended while it ran.
    std::function<void()> lastLoad;
    bool ownLoadRunning = false;
    // A page whose process ended is loaded again once for each page the program asks for.
    bool reopened = false;
    // Between a page's process ending and the page loading again: the engine's failure of the
    // ended page is no failure of the page.
    bool reopening = false;
    // The last load was told as failed.
    bool failed = false;
    // The page's process is being ended for not finishing a load: already told.
    bool endingUnanswering = false;
    // What is typed from the moment the page is asked for until it can take the keys.
    HeldKeys heldKeys;
};

WebViewController::WebViewController(std::shared_ptr<WebViewModelProtocol> viewModel, QWebEngineProfile* profile)
    : kit::ViewController(nibName), viewModel_(std::move(viewModel)), d_(std::make_unique<Private>())
{
    d_->profile = profile;
    registerNib();
}

WebViewController::~WebViewController()
{
    d_->timeout.dispose();
}

void WebViewController::registerNib()
{
    kit::NibRegistry::shared().registerNib(nibName, &makeLayout);
    kit::NibRegistry::shared().registerNib(QStringLiteral("ErrorView"), &makeErrorView);
}

WebView* WebViewController::webView()
{
    if (d_->webView)
        return d_->webView;
    QWebEngineProfile* profile = d_->profile ? d_->profile : WebProfile::shared();
    auto* webView = new WebView(profile);
    webView->setObjectName(QStringLiteral("webView"));
    const QList<QUrl> allowed = viewModel_->allowedOrigins();
    auto* page = new WebPage(profile, allowed, webView);
    QStringList origins;
    for (const QUrl& origin : allowed)
        origins << scriptOrigin(origin);
    page->scripts().insert(script(QStringLiteral("velora-post"), mainWorldSource(viewModel_->eventName()),
                                  QWebEngineScript::MainWorld));
    page->scripts().insert(script(QStringLiteral("velora-receive"), isolatedWorldSource(viewModel_->eventName(), origins),
                                  QWebEngineScript::ApplicationWorld));
    QWebEngineScript firstField = script(QStringLiteral("velora-first-field"), focusFirstField(),
                                         QWebEngineScript::ApplicationWorld);
    firstField.setInjectionPoint(QWebEngineScript::DocumentReady);
    page->scripts().insert(firstField);
    auto* channel = new QWebChannel(page);
    const QPointer<WebViewController> self(this);
    channel->registerObject(QStringLiteral("veloraHandler"), new WebViewHandler([self, allowed](const QString& json) {
        // The page may have moved on since it posted.
        if (!self || !self->d_->page || !hasAllowedOrigin(self->d_->page->url(), allowed))
            return;
        if (const auto message = webMessage(json.toUtf8()))
            self->viewModel_->actions().onNext(WebViewAction::receive(*message, self->d_->page->url()));
    }, [self] {
        if (self)
            self->d_->heldKeys.release();
    }, channel));
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    webView->setPage(page);
    // Opaque, over the white colour view it would show anyway: the engine draws a transparent
    // page over every other widget of the window, so a banner laid over it would be hidden.
    webView->setTransparent(false);

    const auto finish = [this](std::optional<WebLoadError> error) {
        if (!d_->loading)
            return;
        d_->loading = false;
        d_->ownLoadRunning = false;
        d_->failed = error.has_value();
        d_->timeout.dispose();
        // What was typed for a page that did not come goes nowhere.
        if (error)
            d_->heldKeys.drop();
        viewModel_->actions().onNext(WebViewAction::didFinishLoad(std::move(error)));
    };
    connect(page, &QWebEnginePage::loadStarted, this, [this, finish] {
        d_->timeout.dispose();
        d_->loading = true;
        viewModel_->actions().onNext(WebViewAction::didStartLoad());
        d_->timeout = rx::Schedulers::main()->scheduleAfter(loadTimeout, [self = QPointer<WebViewController>(this), finish] {
            if (!self)
                return;
            if (self->d_->page)
                self->d_->page->triggerAction(QWebEnginePage::Stop);
            finish(WebLoadError{QStringLiteral("The page took too long to load."), std::nullopt,
                                self->d_->page ? self->d_->page->requestedUrl() : QUrl(),
                                self->d_->page && self->d_->page->formSent()});
            self->endPageProcess();
        });
    });
    // Qt does not tell a failure before the page showed from one after: both count.
    connect(page, &QWebEnginePage::loadingChanged, this, [this, finish](const QWebEngineLoadingInfo& info) {
        if (d_->reopening)
            return;
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            return;
        // The service's own page sent with an error status ("Wrong name or password.") is its
        // answer in its own words, shown as any page.
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
            (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
             info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)) {
            d_->pageLoaded = true;
            updatePageShown();
            takeKeyboard();
            if (!d_->pageUpdate.isEmpty())
                d_->page->runJavaScript(d_->pageUpdate, QWebEngineScript::ApplicationWorld);
            finish(std::nullopt);
        } else {
            finish(WebLoadError{QStringLiteral("The page could not be loaded."),
                                // A name is never looked up on the window's thread; the profile
                                // loads from none over plain http.
                                isResolvedWithoutLookup(info.url().host()) &&
                                        listenerOwnerAt(info.url()) == ListenerOwner::anotherUser
                                    ? std::optional(info.url())
                                    : std::nullopt,
                                info.url(), d_->page && d_->page->formSent()});
        }
        d_->pageEnded = true;
        updateProgress(d_->progressHidden);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, finish](QWebEnginePage::RenderProcessTerminationStatus, int) {
                if (!d_->page)
                    return;
                // Once the engine has told the ended load as failed.
                const auto reopenSoon = [this] {
                    d_->reopening = true;
                    QMetaObject::invokeMethod(this, &WebViewController::reopen, Qt::QueuedConnection);
                };
                // Ended here after its failure was told: only a load asked for since then, which
                // the engine may have given the ending process, is made again.
                if (std::exchange(d_->endingUnanswering, false)) {
                    if (d_->ownLoadRunning)
                        reopenSoon();
                    return;
                }
                // The engine ends a page's process now and then, most often on a loaded machine.
                // A form's answer is not asked again: the form would be sent twice.
                if (!d_->reopened && !d_->page->formSent()) {
                    d_->reopened = true;
                    reopenSoon();
                    return;
                }
                // Told even when the page had loaded: nothing of it is left.
                d_->loading = true;
                finish(WebLoadError{QStringLiteral("The page stopped working."), std::nullopt,
                                    d_->page->url(), d_->page->formSent()});
            });
    d_->webView = webView;
    d_->page = page;
    return webView;
}

void WebViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    placeholderView->setMode(EmptyViewPlaceholder::Mode::profile);
    WebView* web = webView();
    auto* fill = new QVBoxLayout(container);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(web);
    updatePageShown();

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), view(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        viewModel_->actions().onNext(WebViewAction::cancel(d_->page ? d_->page->url() : QUrl()));
    });

    replace(rx().viewWillAppear(), [] { return WebViewAction::viewWillAppear(); })
        .subscribe(viewModel_->actions())
        .disposed(disposeBag_);
    replace(rx().viewWillDisappear(), [] { return WebViewAction::viewWillDisappear(); })
        .subscribe(viewModel_->actions())
        .disposed(disposeBag_);
    const QPointer<WebViewController> self(this);
    viewModel_->loadRequest()
        .subscribe(rx::Binder<WebRequest>(this, [](WebViewController& controller, const WebRequest& request) {
            if (!controller.d_->page)
                return;
            QWebEngineHttpRequest http(request.url);
            if (request.cachePolicy == WebRequest::CachePolicy::reloadIgnoringLocalCache)
                http.setHeader("Cache-Control", "no-cache");
            controller.open([&controller, http] { controller.d_->page->load(http); });
        }))
        .disposed(disposeBag_);
    viewModel_->loadHtml()
        .subscribe(rx::Binder<HtmlPage>(this, [](WebViewController& controller, const HtmlPage& page) {
            if (!controller.d_->page)
                return;
            controller.open([&controller, page] { controller.d_->page->setHtml(page.html, page.root.value_or(QUrl())); });
        }))
        .disposed(disposeBag_);
    viewModel_->returnToFirstPage()
        .subscribe(rx::Binder<rx::Unit>(this, [](WebViewController& controller, const rx::Unit&) {
            if (!controller.d_->page)
                return;
            // Through the history, so the page comes back with what the user chose on it.
            QWebEngineHistory* history = controller.d_->page->history();
            if (history->currentItemIndex() <= 0) {
                // A first page that did not come is asked again: nothing else of it could show.
                if (controller.d_->failed && controller.d_->lastLoad)
                    controller.open(controller.d_->lastLoad);
                return;
            }
            controller.open([&controller, first = history->itemAt(0)] { controller.d_->page->history()->goToItem(first); });
        }))
        .disposed(disposeBag_);
    viewModel_->pageUpdate()
        .subscribe(rx::Binder<QString>(this, [](WebViewController& controller, const QString& script) {
            controller.d_->pageUpdate = script;
            if (controller.d_->page && controller.d_->pageLoaded)
                controller.d_->page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
        }))
        .disposed(disposeBag_);
    auto* back = refusalView->findChild<QPushButton*>(QStringLiteral("refusalBack"));
    connect(back, &QPushButton::clicked, this, [model = viewModel_] { model->actions().onNext(WebViewAction::cancel()); });
    viewModel_->refusal()
        .distinctUntilChanged()
        .subscribe(rx::Binder<std::optional<QString>>(this, [](WebViewController& controller, const std::optional<QString>& text) {
            controller.refusalView->findChild<QLabel*>(QStringLiteral("refusalText"))->setText(text.value_or(QString()));
            controller.refusalView->setVisible(text.has_value());
            controller.d_->refused = text.has_value();
            controller.updatePageShown();
            if (text) {
                controller.d_->heldKeys.drop();
                controller.refusalView->findChild<QPushButton*>(QStringLiteral("refusalBack"))->setFocus();
            }
        }))
        .disposed(disposeBag_);
    viewModel_->placeholderHidden()
        .distinctUntilChanged()
        .subscribe(rx::Binder<bool>(placeholderView.data(), [](EmptyViewPlaceholder& placeholder, bool hidden) {
            placeholder.setHidden(hidden);
        }))
        .disposed(disposeBag_);
    updateProgress(d_->progressHidden);
    viewModel_->progressHidden()
        .distinctUntilChanged()
        .subscribe(rx::Binder<bool>(this, [](WebViewController& controller, bool hidden) { controller.updateProgress(hidden); }))
        .disposed(disposeBag_);
}

void WebViewController::open(std::function<void()> load)
{
    d_->lastLoad = std::move(load);
    d_->reopened = false;
    d_->ownLoadRunning = true;
    d_->page->expectLoad();
    d_->lastLoad();
}

// The program's own load, while it runs; otherwise the page as it was, wherever the user took it.
void WebViewController::reopen()
{
    d_->reopening = false;
    if (!d_->page)
        return;
    d_->page->expectLoad();
    if (d_->ownLoadRunning && d_->lastLoad)
        d_->lastLoad();
    else
        d_->page->triggerAction(QWebEnginePage::Reload);
}

// A process that did not finish a load may never answer again, and the engine would give it the
// page asked for next: it is ended, and the engine starts another.
void WebViewController::endPageProcess()
{
    const qint64 pid = d_->page ? d_->page->renderProcessPid() : 0;
    if (pid <= 0 || !QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(QLatin1String("QtWebEngineProcess")))
        return;
    d_->endingUnanswering = ::kill(pid_t(pid), SIGKILL) == 0;
}

void WebViewController::updatePageShown()
{
    if (!container)
        return;
    const bool shown = d_->pageLoaded && !d_->refused;
    container->setHidden(!shown);
    if (auto* place = view()->findChild<QVBoxLayout*>(QStringLiteral("progressPlace")))
        place->setAlignment(progressView, shown ? Qt::AlignTop | Qt::AlignHCenter : Qt::AlignCenter);
}

void WebViewController::viewDidAppear()
{
    kit::ViewController::viewDidAppear();
    if (!d_->refused)
        d_->heldKeys.hold(view()->window());
    takeKeyboard();
}

void WebViewController::viewWillDisappear()
{
    d_->heldKeys.drop();
    kit::ViewController::viewWillDisappear();
}

// Whatever brings the page (a route, a link, a reload) gives it the keyboard.
void WebViewController::takeKeyboard()
{
    if (!d_->page || !container || container->isHidden() || !view()->isVisible())
        return;
    d_->webView->setFocus(Qt::OtherFocusReason);
    if (d_->heldKeys.holding())
        d_->page->runJavaScript(QStringLiteral("veloraWhenTakingKeys()"), QWebEngineScript::ApplicationWorld);
}

void WebViewController::updateProgress(bool hidden)
{
    d_->progressHidden = hidden;
    if (!progressView)
        return;
    if (hidden && d_->pageEnded)
        progressView->stop();
    else
        progressView->start();
}

} // namespace velora

extern "C" __attribute__((visibility("default"))) velora::kit::ViewController*
velora_make_web_view_controller(std::shared_ptr<velora::WebViewModelProtocol> viewModel)
{
    return new velora::WebViewController(std::move(viewModel));
}
static_assert(std::is_same_v<decltype(&velora_make_web_view_controller), velora::WebViewControllerMaker>);
