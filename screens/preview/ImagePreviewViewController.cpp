/*
 * Builds the picture preview screen and connects it to its view model. loadView creates the
 * widgets and gives the background its layout function; viewDidLoad then finishes their appearance
 * and subscribes to the streams. From there on, debounced items reach bindItem and showItems, and
 * the screen list selects one set-desktop button or several numbered ones. layoutView and
 * metaInfoFrame compute the frames from the constants in d_, and a changed constant asks the
 * background for a new layout. A slide or a moving info panel keeps its frames until its animation
 * is over.
 */
#include "ImagePreviewViewController.h"

#include "Animator/Accessor.h"
#include "Animator/AnimationContext.h"
#include "Animator/Animator.h"
#include "Compendo/ComponentImageView.h"
#include "Compendo/RollPopupViewController.h"
#include "Compendo/RollPopupViewModel.h"
#include "Compendo/StatusButton.h"
#include "ImageMetaInfoViewController.h"
#include "ImagePreviewOutlets.h"
#include "ImagePreviewView.h"
#include "Rivulo/MouseTracking.h"
#include "Rivulo/Toggle.h"
#include "Service/DIProtocol.h"
#include "SlideDirection.h"
#include "UI/ActivityIndicator.h"
#include "UI/ColoredView.h"
#include "UI/FlatButton.h"
#include "UI/Palette.h"
#include "UI/ReactiveSwipeView.h"
#include "UI/TooltipButton.h"
#include "account/SharingSource.h"
#include "animation/BasicAnimation.h"
#include "animation/Engine.h"
#include "animation/ImplicitAnimation.h"
#include "animation/Property.h"
#include "foundation/Fatal.h"
#include "kit/ClickGestureRecognizer.h"
#include "kit/Font.h"
#include "kit/Image.h"
#include "kit/Layer.h"
#include "kit/LayoutConstraint.h"
#include "kit/Localized.h"
#include "kit/StackView.h"
#include "kit/TextField.h"
#include "kit/ViewAlpha.h"
#include "kit/ViewFrame.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/qt/Binder.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QPointer>

namespace velora {

namespace {

// Used by both layoutView and metaInfoFrame, so that the panel stays lined up with the bar.
constexpr int controlBarHeight = 64;
using preview::accent;
using preview::ink;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Starts fast and settles slowly. The fading of the controls and the info panel's move share it.
animation::TimingFunction panelCurve()
{
    return animation::TimingFunction(0.25, 1.0, 0.0, 1.0);
}

// The size of 40 fits the control bar exactly: 64 high less margins of 12 above and below.
TooltipButton* actionButton(const QString& name, const QString& image, QWidget* parent)
{
    auto* button = new TooltipButton(parent);
    button->setObjectName(name);
    button->setImage(kit::imageNamed(image));
    button->setFixedSize(40, 40);
    button->setCornerRadius(8);
    return button;
}

} // namespace

// The body reads viewModel_ because the parameter has already been moved from.
ImagePreviewViewController::ImagePreviewViewController(std::shared_ptr<ImagePreviewViewModel> viewModel)
    : viewModel_(std::move(viewModel)), d_(std::make_unique<Outlets>())
{
    d_->metaInfoViewController = std::make_shared<ImageMetaInfoViewController>(viewModel_->services().router());
    d_->popupViewModel = std::make_shared<RollPopupViewModel>(
        RollPopupViewModel::Location::preview, rx::Observable<std::optional<QString>>::just(std::nullopt));
    d_->popupViewController = std::make_shared<RollPopupViewController>(d_->popupViewModel);
}

// Defined here because destroying the Outlets object needs its full type.
ImagePreviewViewController::~ImagePreviewViewController() = default;

// Returns the live vector, not a copy: a finished slide replaces one view and shifts the others,
// so callers should not keep its elements.
const std::vector<ComponentImageView*>& ImagePreviewViewController::imageViews() const
{
    return d_->imageViews;
}

// Feeds the same subject that the background's click recognizer reaches through setupBindings, so
// a call from code acts like a click.
void ImagePreviewViewController::singleClickAction()
{
    d_->singleClickSubject.onNext({});
}

// Creates the whole widget tree by hand. Siblings created later lie on top, so the order puts the
// swipe area over the pictures, and the arrows, info panel and control bar over the swipe area.
void ImagePreviewViewController::loadView()
{
    auto& o = *d_;
    auto* background = new ImagePreviewView;
    o.background = background;
    background->setObjectName(QStringLiteral("background"));
    background->setBackgroundColor(QColor(0xf4, 0xf5, 0xf6));

    o.imageContainer = new QWidget(background);
    o.imageContainer->setObjectName(QStringLiteral("imageContainer"));
    // Under the pictures: it shows only while no picture covers it.
    o.activityIndicator = new ActivityIndicator(o.imageContainer);
    o.activityIndicator->setObjectName(QStringLiteral("activityIndicator"));
    // Left, middle and right, in that order; the slide code relies on there being three.
    for (int i = 0; i < 3; ++i) {
        o.imageViews.push_back(componentImageView());
        // Out of the way until the first item places it.
        o.imageViews.back()->setParent(o.imageContainer);
        o.imageViews.back()->hide();
    }

    o.swipeView = new ReactiveSwipeView(background);
    o.swipeView->setObjectName(QStringLiteral("swipeView"));
    o.leftTrackedView = new QWidget(o.swipeView);
    o.leftTrackedView->setObjectName(QStringLiteral("leftTrackedView"));
    o.rightTrackedView = new QWidget(o.swipeView);
    o.rightTrackedView->setObjectName(QStringLiteral("rightTrackedView"));
    o.middleTrackedView = new QWidget(o.swipeView);
    o.middleTrackedView->setObjectName(QStringLiteral("middleTrackedView"));

    // Takes the two outlets by reference and fills them in, so both arrows are built alike and
    // differ only in name, image and spoken text.
    const auto navigation = [&](const QString& name, const QString& image, const QString& spoken,
                                QPointer<QWidget>& container, QPointer<FlatButton>& button) {
        container = new QWidget(background);
        container->setObjectName(name + QStringLiteral("Container"));
        button = new FlatButton(QRect(0, 0, 44, 44), container);
        button->setObjectName(name);
        button->setImage(kit::imageNamed(image));
        button->setAccessibleName(spoken);
        // Half of 44, which makes the button a circle.
        button->setCornerRadius(22);
        button->setBackgroundColor(withAlpha(Qt::white, 0.85));
        button->setHighlightedBackgroundColor(Qt::white);
        // Transparent instead of hidden, because a hidden widget could not take the keyboard focus
        // that makes eventFilter show the arrows.
        kit::setAlphaValue(*container, 0);
    };
    navigation(QStringLiteral("leftNavigationButton"), QStringLiteral("PreviewLeft"),
               kit::localized(QStringLiteral("Previous Picture")), o.leftButtonContainer, o.leftNavigationButton);
    navigation(QStringLiteral("rightNavigationButton"), QStringLiteral("PreviewRight"),
               kit::localized(QStringLiteral("Next Picture")), o.rightButtonContainer, o.rightNavigationButton);

    o.metaInfoContainer = new ColoredView(background);
    o.metaInfoContainer->setObjectName(QStringLiteral("metaInfoContainer"));
    o.metaInfoContainer->setBackgroundColor(withAlpha(Qt::white, 0.96));
    o.metaInfoContainer->setCornerRadius(10);

    o.metaInfoButtonContainer = new ColoredView(background);
    o.metaInfoButtonContainer->setObjectName(QStringLiteral("metaInfoButtonContainer"));
    o.metaInfoButtonContainer->setBackgroundColor(Qt::white);
    o.metaInfoButtonContainer->setCornerRadius(8);
    o.metaInfoButton = actionButton(QStringLiteral("metaInfoButton"), QStringLiteral("MetaInfo"), o.metaInfoButtonContainer);

    o.controlBar = new ColoredView(background);
    o.controlBar->setObjectName(QStringLiteral("controlBar"));
    o.controlBar->setBackgroundColor(Qt::white);
    auto* bar = new QHBoxLayout(o.controlBar);
    bar->setContentsMargins(12, 12, 20, 12);
    bar->setSpacing(8);
    o.actionStackView = new kit::StackView(Qt::Horizontal, o.controlBar);
    o.actionStackView->setObjectName(QStringLiteral("actionStackView"));
    o.actionStackView->setSpacing(8);
    o.actionTextLabel = kit::TextField::label(kit::localized(QStringLiteral("Set Desktop Picture on")), o.actionStackView);
    o.actionTextLabel->setObjectName(QStringLiteral("actionTextLabel"));
    o.actionTextLabel->setTextColor(ink);
    o.setDesktopButton = actionButton(QStringLiteral("setDesktopButton"), QStringLiteral("SetDesktop"), o.actionStackView);
    // The label and this button must come first: removeScreenButtons keeps indexes 0 and 1 and
    // removes everything after them.
    o.actionStackView->addArrangedSubview(o.actionTextLabel);
    o.actionStackView->addArrangedSubview(o.setDesktopButton);
    bar->addWidget(o.actionStackView);
    // Takes up the free width, pushing the add, favorite and share buttons to the right end.
    bar->addStretch(1);
    o.addButton = new StatusButton(o.controlBar);
    o.addButton->setObjectName(QStringLiteral("addButton"));
    o.addButton->setFixedSize(40, 40);
    o.favoriteButton = actionButton(QStringLiteral("favoriteButton"), QStringLiteral("Favorite"), o.controlBar);
    o.shareButton = actionButton(QStringLiteral("shareButton"), QStringLiteral("Share"), o.controlBar);
    bar->addWidget(o.addButton);
    bar->addWidget(o.favoriteButton);
    bar->addWidget(o.shareButton);

    o.clickGestureRecognizer = new kit::ClickGestureRecognizer;
    o.clickGestureRecognizer->attach(*background);

    for (QWidget* view : {static_cast<QWidget*>(o.controlBar), static_cast<QWidget*>(o.metaInfoContainer),
                          static_cast<QWidget*>(o.metaInfoButtonContainer), o.leftButtonContainer.data(),
                          o.rightButtonContainer.data()})
        kit::Layer::backing(*view);

    // A changed constant only marks the layout as needed. With the background as context object,
    // the connections end when it is destroyed.
    for (auto* constraint : {&o.imageContainerOffsetConstraint, &o.metaInfoWidthConstraint, &o.metaInfoHeightConstraint,
                             &o.metaInfoViewOffsetConstraint})
        QObject::connect(constraint, &kit::LayoutConstraint::changed, background, [background] { background->setNeedsLayout(); });
    background->setLayout([this] { layoutView(); });
    // The container is watched for its size and the arrows for keyboard focus; both arrive in
    // eventFilter.
    o.imageContainer->installEventFilter(this);
    for (QWidget* arrow : {static_cast<QWidget*>(o.leftNavigationButton), static_cast<QWidget*>(o.rightNavigationButton)})
        arrow->installEventFilter(this);
    background->setAccessibleName(kit::localized(QStringLiteral("Preview")));
    setView(background);
}

// Places everything from the background's current size. With a background of 1000 by 700 and a top
// of 37, the bar starts at 636 and the pictures are 599 high.
void ImagePreviewViewController::layoutView()
{
    auto& o = *d_;
    const QRect bounds = o.background->rect();
    const int top = int(o.imageContainerOffsetConstraint.constant());
    const int barTop = bounds.height() - controlBarHeight;
    // A window too low for the bar gives the pictures height 0, not a negative one.
    o.imageContainer->setGeometry(QRect(0, top, bounds.width(), std::max(0, barTop - top)));
    const QRect pictures = o.imageContainer->geometry();
    // Relative to the container, its parent, so the container's own y is not added.
    o.activityIndicator->setGeometry(QRect(pictures.width() / 2 - 16, pictures.height() / 2 - 16, 32, 32));
    o.swipeView->setGeometry(pictures);
    // A fifth of the width but at least 60: 1000 gives 200, while 250 gives 60 instead of 50.
    // Below a width of 120 the two edges alone fill the view and the middle area shrinks to 0.
    const int edge = std::max(60, pictures.width() / 5);
    o.leftTrackedView->setGeometry(0, 0, edge, pictures.height());
    o.rightTrackedView->setGeometry(pictures.width() - edge, 0, edge, pictures.height());
    o.middleTrackedView->setGeometry(edge, 0, std::max(0, pictures.width() - 2 * edge), pictures.height());
    // The arrows are children of the background, so the pictures' y is added here; 22 is half
    // their height.
    const int buttonY = pictures.y() + pictures.height() / 2 - 22;
    o.leftButtonContainer->setGeometry(QRect(20, buttonY, 44, 44));
    o.rightButtonContainer->setGeometry(QRect(bounds.width() - 64, buttonY, 44, 44));

    // The 72 on the left leaves room for the info button: 16 of margin, 40 of button and 16 of
    // gap.
    o.controlBar->setGeometry(QRect(72, barTop, std::max(0, bounds.width() - 72), controlBarHeight));
    o.metaInfoButtonContainer->setGeometry(QRect(16, barTop + 12, 40, 40));
    // While compressMetaInfo's animation runs, setting the frame here would interfere with it.
    if (!animation::animationForKey(*o.metaInfoContainer, QString::fromLatin1(animation::properties::viewFrame)))
        o.metaInfoContainer->setGeometry(metaInfoFrame());
    if (o.popupViewController->isViewLoaded())
        o.popupViewController->view()->setGeometry(bounds);
}

// Only observes: the result comes from the base class, so the watched widgets still get their
// events.
bool ImagePreviewViewController::eventFilter(QObject* watched, QEvent* event)
{
    auto& o = *d_;
    // The pictures follow the container's size, as autoresizing views would.
    if (watched == o.imageContainer && event->type() == QEvent::Resize && o.imageViews[1]->parentWidget() == o.imageContainer
        && !animation::animationForKey(*o.imageViews[1], QStringLiteral("slide"))) {
        const QRect inside = o.imageContainer->rect();
        o.imageViews[0]->setGeometry(inside.translated(-inside.width(), 0));
        o.imageViews[1]->setGeometry(inside);
        o.imageViews[2]->setGeometry(inside.translated(inside.width(), 0));
    }
    // The arrows show while the keyboard is on the screen or on them: Left and Right, or Space on
    // them, turn the pictures.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        && (watched == o.background || watched == o.leftNavigationButton || watched == o.rightNavigationButton)) {
        // Looks at where the focus is now, not at the event type, so that moving from one arrow to
        // the other keeps both shown.
        QWidget* focused = QApplication::focusWidget();
        const bool shown = focused && (focused == o.background || focused == o.leftNavigationButton
                                       || focused == o.rightNavigationButton);
        for (QWidget* container : {o.leftButtonContainer.data(), o.rightButtonContainer.data()})
            kit::setAlphaValue(*container, shown ? 1 : 0);
    }
    return kit::ViewController::eventFilter(watched, event);
}

// The panel stands on a fixed bottom edge and grows upward. In a background 700 high the bar
// starts at 636: collapsed, with offset 20, the bottom is 636 and the size 40 by 0; open, with
// offset 70, the bottom is 586 and the size is the panel's own hint.
QRect ImagePreviewViewController::metaInfoFrame() const
{
    auto& o = *d_;
    const int barTop = o.background->height() - controlBarHeight;
    const bool collapsed = o.metaInfoWidthConstraint.isActive();
    const QSize panel = o.metaInfoViewController->isViewLoaded() ? o.metaInfoViewController->view()->sizeHint() : QSize();
    const QSize size = collapsed ? QSize(int(o.metaInfoWidthConstraint.constant()), int(o.metaInfoHeightConstraint.constant()))
                                 : panel;
    const int bottom = barTop - int(o.metaInfoViewOffsetConstraint.constant()) + 20;
    return QRect(16, bottom - size.height(), size.width(), size.height());
}

// Returns a view without a parent; loadView and completeSlide each put it into the image
// container.
ComponentImageView* ImagePreviewViewController::componentImageView()
{
    auto* view = new ComponentImageView;
    view->setObjectName(QStringLiteral("componentImageView"));
    // Mouse events pass through the picture to what lies beneath it.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

void ImagePreviewViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    setupAppearance();
    setupBindings();
}

void ImagePreviewViewController::viewDidAppear()
{
    kit::ViewController::viewDidAppear();
    // Frames that a transition's animation group took over while the screen came in may not
    // have landed; lay the screen out again once it is in place.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (kit::SelfLayout* view : {static_cast<kit::SelfLayout*>(d_->background.data()),
                                          static_cast<kit::SelfLayout*>(d_->actionStackView.data())}) {
                view->setNeedsLayout();
                view->layoutIfNeeded();
            }
        },
        Qt::QueuedConnection);
}

// Runs once the view tree exists: it loads the two child controllers' views into it, then sets the
// starting look.
void ImagePreviewViewController::setupAppearance()
{
    auto& o = *d_;
    QWidget* popup = o.popupViewController->view();
    popup->setParent(o.background);
    // Raised above all other children of the background, whose full area layoutView gives it.
    popup->raise();
    popup->show();
    addChildViewController(o.popupViewController);

    QWidget* panel = o.metaInfoViewController->view();
    panel->setParent(o.metaInfoContainer);
    auto* pins = new QVBoxLayout(o.metaInfoContainer);
    pins->setContentsMargins(0, 0, 0, 0);
    pins->addWidget(panel);
    addChildViewController(o.metaInfoViewController);

    // The navigation buttons lie over the edge areas: entering an area counts under them too.
    for (QWidget* area : {o.leftTrackedView.data(), o.rightTrackedView.data(), o.middleTrackedView.data()}) {
        setIgnoreTopViews(*area, true);
        setTracked(*area, true);
    }
    o.activityIndicator->setColor(Qt::black);
    o.imageContainerOffsetConstraint.setConstant(viewModel_->fullscreen() ? 0 : 37);
    o.metaInfoButton->setTooltip(kit::localized(QStringLiteral("Meta Info")), kit::RectEdge::MaxY);
    o.setDesktopButton->setTooltip(kit::localized(QStringLiteral("Set Desktop Picture")), kit::RectEdge::MaxY);
    o.shareButton->setTooltip(kit::localized(QStringLiteral("Sharing")), kit::RectEdge::MaxY);
    // Collapsed from the start, without an animation.
    o.metaInfoViewOffsetConstraint.setConstant(20);
    // Hidden as well as collapsed, so that its controls cannot be reached with Tab.
    panel->hide();
    setInfoButtonAppearance(true);
}

// Connects the view model to the views. Most subscriptions live in disposeBag_; those of the
// set-desktop buttons have their own bag, because they are renewed whenever the screen list
// changes.
void ImagePreviewViewController::setupBindings()
{
    auto& o = *d_;
    // Stepping quickly through pictures yields only the last one, after 100 ms of quiet. The
    // stream is shared so that both subscriptions below use one timer and see the same item.
    const auto current = viewModel_->currentItem().asObservable()
                             .debounce(std::chrono::milliseconds(100), rx::Schedulers::main())
                             .share();
    current.subscribe(rx::Binder<ItemPtr>(this, [](ImagePreviewViewController& self, const ItemPtr& item) { self.bindItem(item); }))
        .disposed(disposeBag_);
    // Only a new current item triggers this; it is paired with the latest neighbours at that
    // moment. Changed neighbours alone wait for the next item.
    current.withLatestFrom(viewModel_->neighborItems().asObservable(),
                           [](const ItemPtr& item, const Neighbors& neighbors) { return std::make_pair(item, neighbors); })
        .subscribe(rx::Binder<std::pair<ItemPtr, Neighbors>>(
            this, [](ImagePreviewViewController& self, const std::pair<ItemPtr, Neighbors>& shown) {
                self.showItems(shown.first, shown.second);
            }))
        .disposed(disposeBag_);

    viewModel_->favoriteHidden()
        .drive(rx::Binder<bool>(o.favoriteButton.data(), [](TooltipButton& button, bool hidden) { button.setHidden(hidden); }))
        .disposed(disposeBag_);
    rx().viewWillAppear().subscribe(viewModel_->displayed()).disposed(disposeBag_);
    rx().viewWillDisappear().subscribe(viewModel_->undisplayed()).disposed(disposeBag_);

    o.clickGestureRecognizer->clicks()
        .subscribe([this](const rx::Unit&) { singleClickAction(); })
        .disposed(disposeBag_);
    toggle(o.singleClickSubject.asObservable(), true)
        .subscribe(rx::Binder<bool>(this, [](ImagePreviewViewController& self, bool visible) { self.setAllComponentsVisible(visible); }))
        .disposed(disposeBag_);

    // The last list is replayed, so the second subscription also gets one that arrived during the
    // first. An empty list passes neither filter and leaves the bar as it was.
    const auto screens = viewModel_->screens().share(1);
    screens.filter([](const QList<desktop::Screen>& list) { return list.size() == 1; })
        .subscribe(rx::Binder<QList<desktop::Screen>>(this, [](ImagePreviewViewController& self, const QList<desktop::Screen>& list) {
            self.showSingleScreen(list.front());
        }))
        .disposed(disposeBag_);
    screens.filter([](const QList<desktop::Screen>& list) { return list.size() > 1; })
        .subscribe(rx::Binder<QList<desktop::Screen>>(this, [](ImagePreviewViewController& self, const QList<desktop::Screen>& list) {
            self.showScreens(list);
        }))
        .disposed(disposeBag_);
}

// Fades the bar, the info panel and its button together. The arrows are not included, since their
// alpha follows the keyboard focus.
void ImagePreviewViewController::setAllComponentsVisible(bool visible)
{
    auto& o = *d_;
    AnimationContext context{AnimationType::basic};
    context.duration = 0.7;
    context.timingFunction = panelCurve();
    // Each view gets its animation context before the second loop changes its alpha.
    for (QWidget* view : {static_cast<QWidget*>(o.controlBar), static_cast<QWidget*>(o.metaInfoContainer),
                          static_cast<QWidget*>(o.metaInfoButtonContainer)})
        pop_animator(*view).setContext(context);
    for (QWidget* view : {static_cast<QWidget*>(o.controlBar), static_cast<QWidget*>(o.metaInfoContainer),
                          static_cast<QWidget*>(o.metaInfoButtonContainer)})
        accessor(*view).setAlphaValue(visible ? 1 : 0);
    // The opposite value: hiding the controls sends true.
    viewModel_->backButtonVisibility().onNext(!visible);
}

// Opens or closes the info panel. The constraints change first because metaInfoFrame derives the
// target frame from them.
void ImagePreviewViewController::compressMetaInfo(bool compressed)
{
    auto& o = *d_;
    o.metaInfoWidthConstraint.setActive(compressed);
    o.metaInfoHeightConstraint.setActive(compressed);
    o.metaInfoViewOffsetConstraint.setConstant(compressed ? 20 : 70);
    // A closed panel's controls are no Tab stops: they show as it opens and go once it has closed;
    // the keyboard in it goes back to the button.
    const QPointer<QWidget> panel = o.metaInfoViewController->view();
    if (!compressed)
        panel->show();
    else if (panel->isAncestorOf(QApplication::focusWidget()))
        o.metaInfoButton->setFocus(Qt::OtherFocusReason);
    // Only the panel moves: the rest of the screen is laid out plainly.
    const QRect frame = metaInfoFrame();
    animation::runAnimationGroup(
        [&o, frame](animation::GroupContext& context) {
            context.duration = animation::Seconds(0.8);
            context.timingFunction = panelCurve();
            context.allowsImplicitAnimation = true;
            animation::animator(*o.metaInfoContainer).setFrame(frame);
        },
        [panel, collapsed = &o.metaInfoWidthConstraint] {
            // Checked when the animation ends, not when it starts: if the panel was opened again
            // within the 0.8 seconds, the constraint is inactive and the panel stays visible.
            if (panel && collapsed->isActive())
                panel->hide();
        });
}

// An open panel is marked by a white image on the accent color, a closed one by an ink image
// without fill. Normal and highlighted colors are equal, so highlighting does not look like a
// change of state.
void ImagePreviewViewController::setInfoButtonAppearance(bool compressed)
{
    TooltipButton& button = *d_->metaInfoButton;
    const QColor fill = compressed ? QColor(Qt::transparent) : accent;
    const QColor image = compressed ? ink : QColor(Qt::white);
    button.setBackgroundColor(fill);
    button.setHighlightedBackgroundColor(fill);
    button.setImageColor(image);
    button.setHighlightedImageColor(image);
}

} // namespace velora
