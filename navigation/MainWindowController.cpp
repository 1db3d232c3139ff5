#include "MainWindowController.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Application/VeloraApplication.h"
#include "Menu/MainWindowClose.h"
#include "Mivakit/Mivakit.h"
#include "Preferences/Preferences.h"
#include "Rate/UI/RaterProtocol.h"
#include "UI/SegmentedControl.h"
#include "account/SignInNoticeViewController.h"
#include "account/SignInNoticeViewModel.h"
#include "kit/Application.h"
#include "kit/EdgePins.h"
#include "kit/Localized.h"
#include "kit/ProgressIndicator.h"
#include "kit/SearchField.h"
#include "kit/Window.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/qt/Binder.h"
#include "rx/qt/ControlProperty.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QOpenGLWidget>
#include <QShortcut>

#include <algorithm>

namespace velora {

namespace {

const QColor tabColor(0x4A, 0x4A, 0x67);
constexpr int searchFieldWidth = 220;
// The least a narrow window leaves the search field: its glass and a short word.
constexpr int narrowSearchFieldWidth = 120;
constexpr int signInNoticeInset = 24;

// Escape travels the responder route as the cancel command.
class MainWindow final : public kit::Window {
public:
    using kit::Window::Window;

protected:
    bool cancelOperation() override { return kit::Application::shared().sendAction("cancel", nullptr, this); }
    // A close only hides the window: Qt would destroy its native window, and one made again
    // after the web pages' composition has been used no longer repaints what other windows
    // uncover.
    bool event(QEvent* event) override
    {
        const bool handled = kit::Window::event(event);
        if (event->type() == QEvent::Close && event->isAccepted()) {
            event->ignore();
            hide();
        }
        return handled;
    }
};

// Keeps the tabs in the middle of the toolbar: the sides beside them (the activity indicator's
// and the search field's) are equally wide, as wide as the search field is designed, less in a
// window too narrow for that, so that the tabs and the field never overlap.
class ToolbarSides final : public QObject {
public:
    ToolbarSides(QWidget* toolbar, QWidget* tabs, QWidget* leading, QWidget* trailing)
        : QObject(toolbar), toolbar_(toolbar), tabs_(tabs), leading_(leading), trailing_(trailing)
    {
        toolbar->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == toolbar_ && event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        const QMargins margins = toolbar_->layout()->contentsMargins();
        const int spacing = toolbar_->layout()->spacing();
        const int free = toolbar_->width() - margins.left() - margins.right() - tabs_->minimumWidth() - 4 * spacing;
        const int side = std::clamp(free / 2, narrowSearchFieldWidth, searchFieldWidth);
        leading_->setFixedWidth(side);
        trailing_->setFixedWidth(side);
    }

    QWidget* toolbar_;
    QWidget* tabs_;
    QWidget* leading_;
    QWidget* trailing_;
};

// Alt with a letter belongs to the menu bar's mnemonics, as in the desktop's own programs: a
// letter no menu takes is not typed into the field either. (AltGr may come as Ctrl+Alt.)
class AltKeysPassBy final : public QObject {
public:
    explicit AltKeysPassBy(QWidget* editor) : QObject(editor) { editor->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers();
        return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) && !key->text().isEmpty()
               && key->text().front().isPrint();
    }
};

// The desktop's keys for the tabs: Ctrl+Page Down and Ctrl+Tab to the next, Ctrl+Page Up and
// Ctrl+Shift+Tab to the one before, Alt with a tab's number to that tab.
void addTabKeys(QWidget& window, SegmentedControl<Route>& tabs)
{
    const auto add = [&](const QKeySequence& keys, auto act) {
        auto* shortcut = new QShortcut(keys, &window);
        QObject::connect(shortcut, &QShortcut::activated, &tabs, act);
    };
    for (const auto& keys : {QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Tab)})
        add(keys, [&tabs] { tabs.step(1); });
    for (const auto& keys : {QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)})
        add(keys, [&tabs] { tabs.step(-1); });
    for (std::size_t index = 0; index < tabs.buttons().size(); ++index)
        add(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + int(index))), [&tabs, index] { tabs.choose(index); });
}

// A first launch shows the welcome page, a web view, as the window is first shown, and Qt may then
// make the native window again while it maps: the window vanishes and maps anew. A hidden GL view of
// its own, there before the first show, gives the window its final surface from the start. Only
// where windows are native surfaces.
void prepareForWebPage(QWidget& window)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        (new QOpenGLWidget(&window))->hide();
}

bool isAccountOrDialog(const Route& route)
{
    return route.is(Route::Kind::auth) || route.is(Route::Kind::tutorial) || route.is(Route::Kind::askToKeepMenuApp);
}

} // namespace

MainWindowController::MainWindowController(Services services)
    : services_(std::move(services))
    , segmentedControl_(new SegmentedControl<Route>({{kit::localized(QStringLiteral("Explore")), tabColor, Route::explore()},
                                                     {kit::localized(QStringLiteral("Roll")), tabColor, Route::roll()},
                                                     {kit::localized(QStringLiteral("Favorites")), tabColor, Route::favorites()}}))
{
    segmentedControl_->setObjectName(QStringLiteral("tabs"));
}

MainWindowController::~MainWindowController()
{
    disposeBag_ = rx::DisposeBag();
    if (!segmentedControl_->parent())
        delete segmentedControl_;
}

void MainWindowController::loadWindow()
{
    auto* window = new MainWindow(QRect(0, 0, 1200, 800));
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setWindowTitle(QStringLiteral("Velora"));
    window->setContentMinSize(QSize(1000, 600));

    toolbar_ = new QWidget(window);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setFixedHeight(52);
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(16, 8, 16, 8);
    // As wide as the search field, so the tabs sit in the middle of the window.
    auto* leading = new QWidget(toolbar_);
    auto* leadingLayout = new QHBoxLayout(leading);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    activityIndicator_ = new kit::ProgressIndicator(leading);
    activityIndicator_->setObjectName(QStringLiteral("activityIndicator"));
    leadingLayout->addWidget(activityIndicator_);
    leadingLayout->addStretch(1);
    bar->addWidget(leading);
    bar->addStretch(1);
    segmentedControlContainer_ = new QWidget(toolbar_);
    segmentedControlContainer_->setObjectName(QStringLiteral("segmentedControlContainer"));
    // In the window before the field and the pages: the keyboard meets them in the order seen.
    segmentedControl_->setParent(segmentedControlContainer_);
    segmentedControl_->setAccessibleName(kit::localized(QStringLiteral("Tabs")));
    bar->addWidget(segmentedControlContainer_);
    bar->addStretch(1);
    searchField_ = new kit::SearchField(toolbar_);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderString(kit::localized(QStringLiteral("Search")));
    new AltKeysPassBy(searchField_->focusProxy());
    bar->addWidget(searchField_);
    static_cast<QBoxLayout*>(window->layout())->insertWidget(0, toolbar_);

    mainViewController_ = std::make_shared<MainViewController>(MainViewController::Services{
        services_.router, services_.authorized, services_.reachability, services_.appearance});
    window->setContentViewController(mainViewController_);
    window->setDelegate(this);
    setWindow(window);
}

void MainWindowController::windowDidLoad()
{
    setupViews();
    setupBindings();
    if (services_.preferences->isFirstLaunch()) {
        // The welcome page comes in once the window shows; other starts bring no page.
        prepareForWebPage(*window());
        services_.router->moveNext().onNext(Route::tutorial());
    }
}

void MainWindowController::setupViews()
{
    addTabKeys(*window(), *segmentedControl_);
    segmentedControlContainer_->setMinimumSize(segmentedControl_->sizeHint());
    new ToolbarSides(toolbar_, segmentedControlContainer_, activityIndicator_->parentWidget(), searchField_);
    kit::EdgePins::pin(*segmentedControl_);

    // Laid over the pages, the modal ones too: a sign-in happens on those.
    auto notice = std::make_shared<SignInNoticeViewController>(std::make_shared<SignInNoticeViewModel>(services_.preferences));
    notice_ = notice;
    mainViewController_->addChildViewController(notice);
    QWidget* banner = notice->view();
    banner->setParent(mainViewController_->view());
    kit::EdgePins::pin(*banner, QMargins(0, 0, 0, signInNoticeInset), Qt::BottomEdge);
}

void MainWindowController::setupBindings()
{
    const auto& router = services_.router;

    services_.networkActivity.observeOn(rx::Schedulers::main())
        .subscribe(rx::Binder<bool>(activityIndicator_.data(), [](kit::ProgressIndicator& indicator, bool active) {
            if (active)
                indicator.startAnimation();
            else
                indicator.stopAnimation();
        }))
        .disposed(disposeBag_);

    router->exists(Route::search({}, false))
        .distinctUntilChanged()
        .filter([](bool exists) { return !exists; })
        .subscribe([field = searchField_](bool) {
            if (field)
                field->setStringValue({});
        })
        .disposed(disposeBag_);

    router->lastRoute()
        .filter([](const Route& route) { return route.is(Route::Kind::search) && route.addToSearchField; })
        .subscribe([field = searchField_](const Route& route) {
            if (field)
                field->setStringValue(route.query);
        })
        .disposed(disposeBag_);

    router->lastRoute()
        .filter([](const Route& route) { return route.isRoot(); })
        .subscribe(segmentedControl_->selectedValue())
        .disposed(disposeBag_);

    QPointer<QWidget> tabs(segmentedControl_);
    router->lastRoute()
        .map([](const Route& route) { return !isAccountOrDialog(route); })
        .distinctUntilChanged()
        .subscribe([tabs, control = segmentedControl_](bool enabled) {
            if (tabs)
                control->setEnabled(enabled);
        })
        .disposed(disposeBag_);

    router->lastStackRoute()
        .map([](const Route& route) { return !isAccountOrDialog(route) && !route.is(Route::Kind::image); })
        .distinctUntilChanged()
        .subscribe([field = searchField_](bool enabled) {
            if (field)
                field->setEnabled(enabled);
        })
        .disposed(disposeBag_);

    segmentedControl_->output().subscribe(mainViewController_->moveNext()).disposed(disposeBag_);

    searchField_->textProperty()
        .asObservable()
        .skip(1)
        .distinctUntilChanged()
        .subscribe([next = router->moveNext()](const QString& text) { next.onNext(Route::search(text, false)); })
        .disposed(disposeBag_);
    // Return searches the words again, also the same ones, as after a failed search.
    if (auto* editor = qobject_cast<QLineEdit*>(searchField_->focusProxy()))
        QObject::connect(editor, &QLineEdit::returnPressed, searchField_,
                         [field = QPointer<kit::SearchField>(searchField_), next = router->moveNext()] {
                             if (field && !field->stringValue().isEmpty())
                                 next.onNext(Route::search(field->stringValue(), false));
                         });

    // Until the first launch ends, on the welcome page's Start, the window shows that page
    // whatever asks for a main screen later (the tray's Explore, the step back from an account
    // page or the keep-running question).
    router->lastStackRoute()
        .filter([preferences = services_.preferences](const Route& route) {
            return preferences->isFirstLaunch() && !isAccountOrDialog(route);
        })
        .subscribe([next = router->moveNext()](const Route&) { next.onNext(Route::tutorial()); })
        .disposed(disposeBag_);

    cancelSubject_.asObservable()
        .filter([preferences = services_.preferences](const rx::Unit&) { return !preferences->isFirstLaunch(); })
        .subscribe(mainViewController_->moveBack())
        .disposed(disposeBag_);
}

void MainWindowController::showWindow()
{
    kit::WindowController::showWindow();
    services_.tracker->send(TrackerService::AppOpened{});
}

void MainWindowController::close()
{
    kit::WindowController::close();
    if (mainWindowClose(*services_.preferences, VeloraApplication::instance().trayShown.value()) == MainWindowClose::End)
        kit::Application::shared().terminate();
}

void MainWindowController::showProfile(QObject*)
{
    services_.router->moveNext().onNext(Route::auth(AuthRoute::profile));
}

void MainWindowController::showTutorial(QObject*)
{
    services_.router->moveNext().onNext(Route::tutorial());
}

void MainWindowController::showFeedbackDialog(QObject*)
{
    Mivakit::showFeedbackDialog(this, QDFeedbackMode(0));
}

void MainWindowController::rateUs(QObject*)
{
    services_.rater->rateOnMAS();
}

void MainWindowController::cancel(QObject*)
{
    // Escape puts a notice away before it steps back.
    if (const auto notice = notice_.lock(); notice && notice->cancelOperation())
        return;
    cancelSubject_.onNext({});
}

bool MainWindowController::windowShouldClose(kit::Window&)
{
    const bool trayShown = VeloraApplication::instance().trayShown.value();
    // The same dialog asks whether to keep running in the tray or, without one, says that the
    // close ends the program.
    if (mainWindowClose(*services_.preferences, trayShown) == MainWindowClose::Ask ||
        closeIsToldFirst(*services_.preferences, trayShown)) {
        services_.router->moveNext().onNext(Route::askToKeepMenuApp());
        return false;
    }
    return true;
}

QWidget* MainWindowController::feedbackController(QDFeedbackController&, QDFeedbackMode)
{
    return window();
}

} // namespace velora
