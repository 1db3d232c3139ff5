/*
 * Shows the screens the router chooses and sends it the user's requests to go on or back. loadView
 * builds the page container, the back button's strip, the banner and the notice, so they exist
 * when viewDidLoad places the navigation controller's view and subscribes. Router output goes
 * through updateContainer, which closes overlays no longer listed, then lays a page over the
 * content or hands the list to the navigation controller. The overlays and the keyboard's place
 * before each sit in two vectors that grow and shrink together. Requests made through the two
 * subjects reach the router only while no transition runs.
 */
#include "MainViewController.h"

#include "Animator/AnimationContext.h"
#include "Animator/Accessor.h"
#include "Animator/Animator.h"
#include "UI/Appearance.h"
#include "UI/ColoredView.h"
#include "UI/FlatButton.h"
#include "animation/Engine.h"
#include "animation/Property.h"
#include "animation/SpringAnimation.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Reachability.h"
#include "kit/Accessibility.h"
#include "kit/Covering.h"
#include "kit/EdgePins.h"
#include "kit/Image.h"
#include "kit/Layer.h"
#include "kit/LayoutConstraint.h"
#include "kit/Localized.h"
#include "kit/ViewAlpha.h"
#include "kit/Window.h"
#include "navigation/NavigationController/ReactiveNavigationController.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/qt/Binder.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

namespace {

// Top offsets of the banner from the view's upper edge. At -50 a banner 36 high ends at -14,
// wholly out of view; at 20 it spans 20 to 56.
constexpr double issuesViewShown = 20;
constexpr double issuesViewHidden = -50;
constexpr int issuesViewHeight = 36;

QString issuesTextFor(UnreachableReason reason)
{
    switch (reason) {
    case UnreachableReason::serviceNotRunning:
        return kit::localized(QStringLiteral("The catalogue service on this computer is not running"));
    case UnreachableReason::serviceOfAnotherUser:
        return kit::localized(QStringLiteral("The catalogue service on this computer is another user's"));
    case UnreachableReason::linkDown:
        return kit::localized(QStringLiteral("This computer's loopback link is down: the catalogue service cannot be reached"));
    case UnreachableReason::serviceCannotConnect:
        return kit::localized(QStringLiteral("The catalogue service on this computer runs, but cannot be connected to"));
    // Shares the general sentence after the switch. There is no default, so a compiler that checks
    // enum switches can point out a reason added later without its own words.
    case UnreachableReason::noNetwork:
        break;
    }
    return kit::localized(QStringLiteral("No internet connection"));
}

// As wide as its superview leaves it within the pins' insets, and as tall as its text wrapped there.
class WrappedNotice final : public ColoredView {
public:
    using ColoredView::ColoredView;
    // Used twice and to be kept in step: as the side margins in sizeHint and as the bottom inset
    // of the pins in loadView.
    static constexpr int inset = 16;

    QSize sizeHint() const override
    {
        // A superview 1000 wide gives 1000 - 32 = 968. The floor of 1 keeps the width positive in
        // one narrower than the two insets, and 400 stands in while there is no superview.
        const int width = parentWidget() ? std::max(parentWidget()->width() - 2 * inset, 1) : 400;
        if (!layout())
            return {width, 0};
        return {width, layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height()};
    }
};

} // namespace

// The router must already hold a controller, since front() is read here. It is read from
// services_, not from the moved-from parameter, which works because services_ is declared before
// navigationController_.
MainViewController::MainViewController(Services services)
    : services_(std::move(services))
    , navigationController_(std::make_shared<ReactiveNavigationController>(services_.router->controllers().front()))
{
}

MainViewController::~MainViewController()
{
    // Ends the subscriptions first, so no router output reaches updateContainer while the overlays
    // are being taken down.
    disposeBag_ = rx::DisposeBag();
    // The overlays' views belong to their controllers, which the router keeps.
    closeModals();
}

void MainViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("mainView"));
    view->setAutoFillBackground(true);

    // Qt stacks later siblings above earlier ones, so the order of creation is the order in depth:
    // content, back button strip, banner, notice. show() relies on it when it slips an overlay in
    // just under the strip.
    contentContainer_ = new QWidget(view);
    contentContainer_->setObjectName(QStringLiteral("contentContainer"));

    buttonContainer_ = new ColoredView(view);
    buttonContainer_->setObjectName(QStringLiteral("buttonContainer"));
    kit::Layer::backing(*buttonContainer_);
    auto* buttonLayout = new QVBoxLayout(buttonContainer_);
    buttonLayout->setContentsMargins(12, 10, 12, 10);
    // The strip keeps to its button's size as the title changes between "Back" and "Close".
    buttonLayout->setSizeConstraint(QLayout::SetFixedSize);
    backButton_ = new FlatButton(buttonContainer_);
    // The 20 taken off is the layout's margins, 10 above and 10 below, so the whole strip comes to
    // backButtonStripHeight.
    backButton_->setFixedHeight(backButtonStripHeight - 20);
    backButton_->setObjectName(QStringLiteral("backButton"));
    QNNavigationController::setHandsKeyboardOn(*backButton_);
    backButton_->setTitle(kit::localized(QStringLiteral("Back")));
    // A light plate under the dark title and image: the button reads over the preview's dark strip
    // and over pictures as well as over white pages.
    backButton_->setBackgroundColor(QColor(255, 255, 255, 230));
    backButton_->setHighlightedBackgroundColor(QColor(0xe9, 0xec, 0xef));
    buttonLayout->addWidget(backButton_);
    kit::EdgePins::pin(*buttonContainer_, {}, Qt::TopEdge | Qt::LeftEdge);
    // The first screen has nothing to go back to: the button fades in only once there is.
    kit::setAlphaValue(*buttonContainer_, 0.0);
    buttonContainer_->hide();

    issuesView_ = new ColoredView(view);
    issuesView_->setObjectName(QStringLiteral("issuesView"));
    static_cast<ColoredView*>(issuesView_.data())->setBackgroundColor(QColor(0xE0, 0x4F, 0x4F));
    static_cast<ColoredView*>(issuesView_.data())->setCornerRadius(6);
    auto* issuesLayout = new QVBoxLayout(issuesView_);
    auto* issuesText = new QLabel(issuesView_);
    issuesText_ = issuesText;
    issuesText->setObjectName(QStringLiteral("issuesText"));
    issuesText->setTextFormat(Qt::PlainText);
    issuesText->setAlignment(Qt::AlignCenter);
    issuesText->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    issuesLayout->setContentsMargins(8, 4, 8, 4);
    // The pins place the banner by its size hint, which the text gives.
    issuesText->setMinimumWidth(244);
    // 28 here and the margins of 4 above and below make issuesViewHeight, 36. With 8 at each side
    // the banner is at least 244 + 16 = 260 wide.
    issuesText->setFixedHeight(issuesViewHeight - 8);
    issuesLayout->addWidget(issuesText);
    kit::Layer::backing(*issuesView_);
    // Heard as an alert when it comes in; out of view it is read by nobody, though never hidden.
    kit::setAccessibilityRole(*issuesView_, QAccessible::AlertMessage);
    kit::setAccessibilityInSight(*issuesView_, false);
    // The banner starts out of view. Its top constraint is kept because toggleIssuesView moves the
    // banner by animating that constant.
    auto& pins = kit::EdgePins::pin(*issuesView_, QMargins(0, int(issuesViewHidden), 0, 0), Qt::TopEdge);
    issuesViewPins_ = &pins;
    issuesViewOffsetConstraint_ = &pins.top();

    auto* notice = new WrappedNotice(view);
    changeNotice_ = notice;
    notice->setObjectName(QStringLiteral("changeNotice"));
    notice->setBackgroundColor(QColor(0x30, 0x31, 0x33));
    notice->setCornerRadius(6);
    kit::setAccessibilityRole(*notice, QAccessible::AlertMessage);
    auto* noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(12, 6, 12, 6);
    changeNoticeText_ = new QLabel(notice);
    changeNoticeText_->setObjectName(QStringLiteral("changeNoticeText"));
    changeNoticeText_->setTextFormat(Qt::PlainText);
    changeNoticeText_->setWordWrap(true);
    changeNoticeText_->setAlignment(Qt::AlignCenter);
    changeNoticeText_->setStyleSheet(QStringLiteral("color: white;"));
    noticeLayout->addWidget(changeNoticeText_);
    kit::Layer::backing(*notice);
    changeNoticePins_ = &kit::EdgePins::pin(*notice, QMargins(0, 0, 0, WrappedNotice::inset), Qt::BottomEdge);
    notice->hide();
    view->setMinimumSize(320, 200);
    setView(view);
}

void MainViewController::viewDidLoad()
{
    // Comes before the bindings, because a subscription may deliver at once and the navigation
    // controller's view should be in place by then.
    setupViews();
    setupBindings();
}

void MainViewController::setupViews()
{
    kit::EdgePins::pin(*contentContainer_);
    QWidget* navigationView = navigationController_->view();
    navigationView->setParent(contentContainer_);
    kit::EdgePins::pin(*navigationView);
    addChildViewController(navigationController_);
}

// A loss of authorisation leads to the sign-in page, except when the last route is Favorites or an
// account page: a second loss during sign-in does not ask again.
void MainViewController::setupBindings()
{
    const auto& router = services_.router;
    // For callbacks that may run after a delay or a change of thread: it turns null once the
    // controller is destroyed, and they then do nothing.
    QPointer<MainViewController> self(this);

    // Seeded: a loss of authorisation before this subscription heard a route is not dropped.
    services_.authorized.filter([](bool authorized) { return !authorized; })
        .withLatestFrom(router->lastRoute().startWith(Route::explore()))
        .filter([](const Route& route) { return !route.is(Route::Kind::favorites) && !route.is(Route::Kind::auth); })
        .subscribe([next = router->moveNext()](const Route&) { next.onNext(Route::auth(AuthRoute::signIn)); })
        .disposed(disposeBag_);

    // Taken as the step's new state comes, before the window's own subscribers answer it: they
    // disable what is not for the step (Search, the tabs), which moves the keyboard on.
    router->lastRoute()
        .subscribe([self](const Route&) {
            if (!self)
                return;
            // The focus widget is the application's, perhaps in another window such as a dialog.
            // One outside this window is stored as null, and returnKeyboard then uses its
            // fallback.
            QWidget* keyboard = QApplication::focusWidget();
            self->keyboardAtStep_ = keyboard && keyboard->window() == self->view()->window() ? keyboard : nullptr;
        })
        .disposed(disposeBag_);
    // Holds a bare `this`, so it has to stay in disposeBag_, which the destructor empties before
    // the overlays go.
    router->output()
        .subscribe([this](const NavigationOutput& output) { updateContainer(output); })
        .disposed(disposeBag_);

    // QIcon has no equality operator. Copies of one icon share a cache key, so setting the same
    // icon again does not touch the button.
    services_.appearance->backImage().asObservable()
        .distinctUntilChanged([](const QIcon& left, const QIcon& right) { return left.cacheKey() == right.cacheKey(); })
        .subscribe(rx::Binder<QIcon>(backButton_.data(), [](FlatButton& button, const QIcon& image) {
            button.setImage(image);
            // The title says what the picture shows: "Back", or "Close" over a page that closes.
            const QString name = kit::imageName(image);
            // The image's name doubles as the key for its translation; an image without a name
            // gives "Back".
            button.setTitle(kit::localized(name.isEmpty() ? QStringLiteral("Back") : name));
        }))
        .disposed(disposeBag_);

    // Set before the banner moves: the reason comes before the change it explains.
    services_.reachability->reasonChanges()
        .startWith(services_.reachability->reason())
        .map(issuesTextFor)
        .distinctUntilChanged()
        .subscribe(rx::Binder<QString>(issuesText_.data(), [pins = issuesViewPins_, banner = issuesView_](QLabel& text, const QString& said) {
            text.setText(said);
            if (banner)
                kit::setAccessibilityLabel(*banner, said);
            if (pins) {
                // The new sentence changes the size hint the pins work from, so the layout is
                // redone at once and not left with the old text's width.
                pins->setNeedsLayout();
                pins->layoutIfNeeded();
            }
        }))
        .disposed(disposeBag_);

    // The reason travels in the user info under "words". It is put in after the translation, so a
    // translated sentence can place %1 where its grammar needs it.
    const auto likeNotKept = NotificationCenter::defaultCenter().notifications(RepositoryProtocol::likeNotKeptNotification).map([](const Notification& notKept) {
        return kit::localized(QStringLiteral("The change to your Favorites was not kept: %1."))
            .arg(notKept.userInfo.value(QStringLiteral("words")).toString());
    });
    const auto rollChangeNotMade =
        NotificationCenter::defaultCenter().notifications(QueueServiceProtocol::changeNotMadeNotification).map([](const Notification& notMade) {
            return kit::localized(QStringLiteral("The change to the Roll was not made: %1."))
                .arg(notMade.userInfo.value(QStringLiteral("words")).toString());
        });
    rx::merge(likeNotKept, rollChangeNotMade)
        .observeOn(rx::Schedulers::main())
        .subscribe([self](const QString& sentence) {
            if (self)
                self->sayChangeNotKept(sentence);
        })
        .disposed(disposeBag_);

    const bool reachableNow = services_.reachability->isReachable();
    const auto reachable = services_.reachability->changes().startWith(reachableNow).share(2);
    if (reachableNow) {
        // The seed, true, hides the banner, so its first spring to the hidden place is not seen.
        // The next value, false when the connection is lost, shows it, and from then on only the
        // offset moves it. Subscribed before toggleIssuesView, so the banner is visible before it
        // springs in.
        reachable.take(2)
            .subscribe(rx::Binder<bool>(issuesView_.data(), [](QWidget& banner, bool up) { banner.setHidden(up); }))
            .disposed(disposeBag_);
    }
    reachable.subscribe([self](bool up) {
        if (self)
            self->toggleIssuesView(up);
    }).disposed(disposeBag_);

    // Visible when exactly one of the two is true: returnable with backVisibility false shows the
    // button, both true hide it. A page can thus hide it where there is a way back, or bring it
    // where there is none.
    rx::combineLatest(router->returnable(), services_.appearance->backVisibility().asObservable(),
                      [](bool returnable, bool backVisibility) { return returnable != backVisibility; })
        .distinctUntilChanged()
        .subscribe([self](bool visible) {
            if (self)
                self->fadeBackButton(visible);
        })
        .disposed(disposeBag_);

    // Goes through this controller's own subject, not straight to the router, so a click during a
    // transition is dropped like other requests.
    QObject::connect(backButton_, &QAbstractButton::clicked, this, [back = moveBack()] { back.onNext({}); });

    const auto isAnimating = navigationController_->isAnimating().share(3);
    // Each route is paired with the latest animating flag. A pair with true is dropped, not
    // queued, and nothing passes until isAnimating has given its first value.
    moveNextSubject_.asObservable()
        .withLatestFrom(isAnimating, [](const Route& route, bool animating) { return std::make_pair(route, animating); })
        .filter([](const std::pair<Route, bool>& request) { return !request.second; })
        .subscribe([next = router->moveNext()](const std::pair<Route, bool>& request) { next.onNext(request.first); })
        .disposed(disposeBag_);

    // Passes over the first three values; after those, a false, the end of a transition, shakes
    // the banner half a second later. Reachability is not asked: a banner above the edge moves
    // sideways unseen.
    isAnimating.skip(3)
        .filter([](bool animating) { return !animating; })
        .delay(std::chrono::milliseconds(500), rx::Schedulers::main())
        .subscribe([self](bool) {
            if (self)
                self->shakeIssuesView();
        })
        .disposed(disposeBag_);

    moveBackSubject_.asObservable()
        .withLatestFrom(isAnimating)
        .filter([](bool animating) { return !animating; })
        .subscribe([back = router->moveBack()](bool) { back.onNext({}); })
        .disposed(disposeBag_);
}

// Takes both vectors down together. Each round overwrites `keyboard`, so with a page and a
// question both closed, the place from before the page is returned. If nothing closes, the result
// is null.
QPointer<QWidget> MainViewController::closeModals(std::size_t kept)
{
    QPointer<QWidget> keyboard;
    while (modals_.size() > kept) {
        // A copy, so the controller outlives its removal from the vector until its transition has
        // ended.
        const auto modal = modals_.back();
        modals_.pop_back();
        keyboard = keyboardBefore_.back();
        keyboardBefore_.pop_back();
        // A view never loaded has nothing on screen to take down; its keyboard entry has been
        // removed all the same, which keeps the vectors equally long.
        if (!modal->isViewLoaded())
            continue;
        // The overlay is no container's child, so its page hears of leaving the screen from here.
        modal->beginAppearanceTransition(false);
        modal->view()->hide();
        // Out of this view's tree, the page is not deleted along with it.
        modal->view()->setParent(nullptr);
        modal->endAppearanceTransition();
    }
    return keyboard;
}

// `to` is null when its widget has been deleted, and a hidden or disabled one cannot take the
// keyboard. With a null fallback the keyboard stays where it is.
void MainViewController::returnKeyboard(const QPointer<QWidget>& to, QWidget* fallback)
{
    auto* window = qobject_cast<kit::Window*>(view()->window());
    if (!window)
        return;
    // Hiding the overlay moved the keyboard on along the tab order (to Search); what the user
    // was at may have gone meanwhile (Sign In, once signed in), and then the page's first control
    // takes it: never the page's plain container, which a reader cannot name.
    if (to && to->isVisible() && to->isEnabled() && to->window() == window)
        to->setFocus(Qt::OtherFocusReason);
    else if (fallback)
        window->makeFirstResponder(&kit::firstTabStop(*fallback));
}

// Expects a list whose last entry is the screen to be on top. Overlays are settled first, because
// what remains of them decides whether the navigation controller is touched at all.
void MainViewController::updateContainer(const NavigationOutput& output)
{
    const auto& [list, transition] = output;
    // Overlays the step left in place stay; from the first it took away, they go.
    std::size_t kept = 0;
    // With overlays P and Q and a list of root and P, kept ends at 1: Q closes and P stays. The
    // count stops at the first one missing, so whatever lay above it closes too.
    while (kept < modals_.size() && std::find(list.begin(), list.end(), modals_[kept]) != list.end())
        ++kept;
    const bool closing = kept < modals_.size();
    const QPointer<QWidget> keyboard = closeModals(kept);
    const bool onOverlay = !modals_.empty() && modals_.back() == list.back();
    if (transition == Transition::modal) {
        // An overlay already on top is not laid down a second time, which would add a duplicate
        // entry to both vectors.
        if (!onOverlay)
            show(list.back(), transition);
        return;
    }
    if (onOverlay) {
        // Back on the page the question lay over.
        returnKeyboard(keyboard, modals_.back()->view());
        return;
    }
    // Overlays still listed but no longer on top would cover the new screen. With P as overlay and
    // a list of root, P and S, P is taken down here and goes with the list into the navigation
    // controller as an ordinary page.
    const bool closingRest = !modals_.empty();
    const QPointer<QWidget> keyboardBelow = closeModals();
    using Operation = QNNavigationControllerOperation;
    // A transition that is neither push nor pop counts as a replacement, and only `none` goes
    // without animation.
    const Operation operation = transition == Transition::push ? Operation::push
                                : transition == Transition::pop ? Operation::pop
                                                                : Operation::replace;
    const bool animated = transition != Transition::none;
    navigationController_->setViewControllers(list, operation, animated, animated);
    // If the second round closed overlays too, they lay lower, so its place is the older one, from
    // before any of those closed was opened.
    if (closing || closingRest)
        returnKeyboard(closingRest ? keyboardBelow : keyboard, navigationController_->view());
}

void MainViewController::show(const std::shared_ptr<kit::ViewController>& controller, Transition transition)
{
    // Pushed together with the controller, since closeModals pops one entry from each vector.
    keyboardBefore_.emplace_back(keyboardAtStep_);
    modals_.push_back(controller);
    QWidget* overlay = controller->view();
    // Pages set the back button as they appear (the account pages make it "Close").
    controller->beginAppearanceTransition(true);
    overlay->setParent(view());
    // Keeps the back button above the page and clickable, while the page still covers the content.
    overlay->stackUnder(buttonContainer_);
    kit::EdgePins::pin(*overlay);
    overlay->setGeometry(view()->rect());
    // The screens beneath are out of the keyboard's reach while the page lies over them.
    kit::makeCovering(*overlay);
    // Needed even for a page seen before, as setParent hides a widget.
    overlay->show();
    controller->endAppearanceTransition();
    if (transition == Transition::none)
        return;
    navigationController_->setViewControllers(navigationController_->viewControllers(),
                                              QNNavigationControllerOperation::replace, false, false);
    // The page may have taken the keyboard as it appeared, into one of its fields.
    auto* window = qobject_cast<kit::Window*>(overlay->window());
    // With no focus widget at all isAncestorOf gives false, so the page gets the keyboard then as
    // well.
    if (window && !overlay->isAncestorOf(QApplication::focusWidget()))
        window->makeFirstResponder(overlay);
}

// Moves the banner by its constraint, so the pins stay in charge of its place. Screen readers are
// told at once, not when the spring comes to rest.
void MainViewController::toggleIssuesView(bool reachable)
{
    auto spring = std::make_shared<animation::SpringAnimation>(QString::fromLatin1(animation::properties::layoutConstraintConstant));
    spring->setSpringBounciness(10);
    spring->setToValue(reachable ? issuesViewHidden : issuesViewShown);
    kit::setAccessibilityInSight(*issuesView_, !reachable);
    const QString key = QStringLiteral("toggleIssuesView");
    // Under one key a spring still running the other way is taken off first, so two never pull at
    // the same constant when the connection flickers.
    animation::remove(*issuesViewOffsetConstraint_, key);
    animation::add(*issuesViewOffsetConstraint_, key, spring);
}

void MainViewController::sayChangeNotKept(const QString& sentence)
{
    // Set before the notice is shown and announced, so both its height and the alert go by the new
    // words.
    changeNoticeText_->setText(sentence);
    changeNotice_->show();
    // Lifts the notice over siblings stacked above it, including any open overlay.
    changeNotice_->raise();
    if (changeNoticePins_) {
        // A longer sentence may wrap to more lines, so the height is worked out anew at the
        // current width.
        changeNoticePins_->setNeedsLayout();
        changeNoticePins_->layoutIfNeeded();
    }
    QAccessibleEvent alert(changeNotice_.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    // The serial disposable cancels the timer it held. A second notice 6 seconds after the first
    // therefore stays its full 10, until second 16, and is not cut off at second 10.
    changeNoticeHiding_.setDisposable(rx::Schedulers::main()->scheduleAfter(changeNoticeTime, [notice = changeNotice_] {
        if (notice)
            notice->hide();
    }));
}

// Acts on the layer's x position, not on the constraint, so it can run beside toggleIssuesView's
// vertical spring. Removing the key first lets a new shake take the place of one still running.
void MainViewController::shakeIssuesView()
{
    auto spring = std::make_shared<animation::SpringAnimation>(QString::fromLatin1(animation::properties::layerPositionX));
    spring->setVelocity(500.0);
    spring->setSpringBounciness(24);
    auto& layer = kit::Layer::backing(*issuesView_);
    const QString key = QStringLiteral("shakeIssuesView");
    animation::remove(layer, key);
    animation::add(layer, key, spring);
}

void MainViewController::fadeBackButton(bool visible)
{
    AnimationContext context{AnimationType::basic};
    context.duration = 0.7;
    context.timingFunction = animation::TimingFunction(0.25, 1.0, 0.0, 1.0);
    // The context goes in before the alpha changes, so that the change runs with this duration and
    // curve.
    pop_animator(*buttonContainer_).setContext(std::move(context));
    Accessor<ColoredView>(*buttonContainer_).setAlphaValue(visible ? 1.0 : 0.0);
}

} // namespace velora
