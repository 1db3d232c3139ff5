#include "MenuController.h"

#include "Menu/MenuBackgroundView.h"
#include "Menu/MenuPanel.h"
#include "Menu/MenuStatusItem.h"
#include "Menu/PanelPlacement.h"
#include "desktop/Monitor.h"
#include "desktop/Screen.h"
#include "desktop/ScreenChanges.h"
#include "foundation/Console.h"
#include "foundation/NotificationCenter.h"
#include "kit/Application.h"
#include "kit/Localized.h"
#include "kit/Menu.h"
#include "kit/MenuItem.h"
#include "kit/ViewController.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>

#include <chrono>

namespace velora {

using namespace std::chrono_literals;

namespace {

constexpr auto fadeDuration = 300ms;
constexpr auto fadeStep = 20ms;
constexpr double holdToClose = 0.35;
// How long after a pop-up closes the focus it gave back may still be on its way.
constexpr auto popupGrace = 250ms;
// How long an open panel whose icon is on no monitor waits for the host to bring it back.
constexpr auto lostIconGrace = 1s;
// How often a panel is put back after one placement: a manager that insists has its way.
constexpr int maxPutsBack = 3;

// The primary first. Qt may not have seen a mode changed in place yet: each screen is where
// RandR shows it now, less the margins of its free area that Qt knows (the desktop's panels).
std::vector<PlacementScreen> placementScreens()
{
    const QList<desktop::Monitor> monitors = desktop::monitors();
    std::vector<PlacementScreen> screens;
    for (const desktop::Screen& screen : desktop::Screen::screens()) {
        QScreen* qscreen = screen.qscreen();
        if (!qscreen)
            continue;
        QRect geometry = qscreen->geometry();
        const QRect available = qscreen->availableGeometry();
        const QMargins margins(available.left() - geometry.left(), available.top() - geometry.top(),
                               geometry.right() - available.right(), geometry.bottom() - available.bottom());
        for (const desktop::Monitor& monitor : monitors)
            if (monitor.key == screen.displayNumber() && monitor.geometry.isValid())
                geometry = QRect(monitor.geometry.topLeft(), monitor.geometry.size() / qscreen->devicePixelRatio());
        screens.push_back({geometry, geometry.marginsRemoved(margins)});
    }
    return screens;
}

} // namespace

std::shared_ptr<MenuController> MenuController::create(std::shared_ptr<kit::ViewController> contentViewController,
                                                       MenuIcon icon, std::unique_ptr<MenuStatusItem> statusItem)
{
    std::shared_ptr<MenuController> controller(
        new MenuController(std::move(contentViewController), std::move(icon), std::move(statusItem)));
    controller->setup();
    return controller;
}

MenuController::MenuController(std::shared_ptr<kit::ViewController> contentViewController, MenuIcon icon,
                               std::unique_ptr<MenuStatusItem> statusItem)
    : contextMenu_(std::make_unique<kit::Menu>()), statusItem_(std::move(statusItem)), icon_(std::move(icon)),
      contentViewController_(std::move(contentViewController)), panel_(new MenuPanel()), backgroundView_(nullptr)
{
    // The program's own way out: after "Keep Running" the main window's quit only closes it.
    contextMenu_->addItem(kit::localized(QStringLiteral("Quit Velora")), "terminate")->setTarget(&kit::Application::shared());
    statusItem_->setContextMenu(contextMenu_.get());
    QWidget* content = contentViewController_->view();
    showFrame(0);
    backgroundView_ = new MenuBackgroundView(QRect(QPoint(), content->size()));
    // On an opaque window the backdrop's fill lies over black.
    const QColor fill = backgroundView_->fillColor();
    panel_->setUndrawnColor(QColor::fromRgbF(fill.redF() * fill.alphaF(), fill.greenF() * fill.alphaF(), fill.blueF() * fill.alphaF()));
    // The panel shows and hides the content controller, though its view sits in the backdrop.
    panel_->setContentViewController(contentViewController_);
    panel_->resize(content->size());
    panel_->setDelegate(this);
    panel_->setInitialFirstResponder(content);
    panel_->setContentView(backgroundView_);
    // A screen with less room under the icon than the content needs gets a shorter panel: its
    // content scrolls there rather than the panel covering the icon or leaving the screen.
    auto* scroller = new QScrollArea();
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setWidget(content);
    // The backdrop shows through; the scroll area fills what it holds.
    content->setAutoFillBackground(false);
    backgroundView_->setContentView(scroller);
}

QSize MenuController::contentSize() const
{
    return contentViewController_->view()->size();
}

MenuController::~MenuController()
{
    bag_ = rx::DisposeBag();
    popupGrace_.dispose();
    iconCheck_.dispose();
    lostIcon_.dispose();
    timer_.dispose();
    fade_.dispose();
    panel_->setDelegate(nullptr);
    delete panel_;
}

void MenuController::setup()
{
    qApp->installEventFilter(this);
    const auto follow = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { placeAgain(); });
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { placeAgain(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, follow](QScreen* screen) {
        follow(screen);
        placeAgain();
    });
    // Qt tells of a removal while the screen is still listed.
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] {
        QMetaObject::invokeMethod(this, [this] { placeAgain(); }, Qt::QueuedConnection);
    });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { placeAgain(); });
    std::weak_ptr<MenuController> weak = weak_from_this();
    desktop::monitorChanges()
        .subscribe([weak](const rx::Unit&) {
            if (auto self = weak.lock())
                self->placeAgain();
        })
        .disposed(bag_);
    NotificationCenter::defaultCenter()
        .notifications(accessibilityPressNotification)
        .subscribe([weak](const Notification&) {
            if (auto self = weak.lock())
                self->togglePanel();
        })
        .disposed(bag_);
    statusItem_->events()
        .subscribe([weak](const MenuStatusEvent& status) {
            auto self = weak.lock();
            if (!self || status.command)
                return;
            const auto& event = status.event;
            switch (event.type) {
            case kit::StatusItemEvent::Type::LeftMouseDown:
            case kit::StatusItemEvent::Type::Activate:
                self->lastMouseDownTime_ = event.timestamp;
                self->lastEventPoint_ = event.screenPoint;
                self->togglePanel();
                break;
            case kit::StatusItemEvent::Type::LeftMouseUp:
                if (self->lastMouseDownTime_ && self->isOpen_ && event.timestamp - *self->lastMouseDownTime_ > holdToClose)
                    self->togglePanel();
                break;
            }
        })
        .disposed(bag_);
}

void MenuController::togglePanel()
{
    if (isOpen_)
        closePanel();
    else
        openPanel();
}

void MenuController::close()
{
    panel_->close();
}

std::optional<QRect> MenuController::anchor() const
{
    std::optional<QRect> anchor = statusItem_->geometry();
    // Hosts that do not know where the click was send the origin.
    if (!anchor && !lastEventPoint_.isNull())
        anchor = QRect(lastEventPoint_, QSize(1, 1));
    return anchor;
}

void MenuController::openPanel()
{
    isOpening_ = true;
    isOpen_ = true;
    fade_.setDisposable({});
    statusItem_->highlight(true);
    placedAnchor_ = anchor();
    panel_->setAlphaValue(1.0);
    place(panelFrame(placedAnchor_, contentSize(), placementScreens()));
    followIcon();
    panel_->makeKeyAndOrderFront();
    isOpening_ = false;
    if (isOpen_)
        panel_->makeKeyAndOrderFront();
}

void MenuController::followIcon()
{
    std::weak_ptr<MenuController> weak = weak_from_this();
    iconCheck_.setDisposable(statusItem_->moves().subscribe([weak](const rx::Unit&) {
        auto self = weak.lock();
        if (self && self->isOpen_ && self->anchor() != self->placedAnchor_)
            self->placeAgain();
    }));
}

void MenuController::placeAgain()
{
    if (!isOpen_)
        return;
    placedAnchor_ = anchor();
    const std::vector<PlacementScreen> screens = placementScreens();
    const std::optional<QRect> inside =
        placedAnchor_ ? panelFrameInside(*placedAnchor_, contentSize(), screens) : std::nullopt;
    if (inside || !placedAnchor_) {
        waitingForIcon_ = false;
        lostIcon_.setDisposable({});
        const QRect frame = inside ? *inside : panelFrame(std::nullopt, contentSize(), screens);
        place(frame);
        return;
    }
    // The host may still be moving its icon onto a monitor: the panel waits inside one, then
    // closes unless the icon has come back.
    place(panelFrame(placedAnchor_, contentSize(), screens));
    if (waitingForIcon_)
        return;
    waitingForIcon_ = true;
    std::weak_ptr<MenuController> weak = weak_from_this();
    lostIcon_.setDisposable(rx::Schedulers::main()->scheduleAfter(lostIconGrace, [weak] {
        auto self = weak.lock();
        if (!self || !self->waitingForIcon_)
            return;
        self->waitingForIcon_ = false;
        const std::optional<QRect> anchor = self->anchor();
        if (anchor && !panelFrameInside(*anchor, self->contentSize(), placementScreens()))
            self->close();
        else
            self->placeAgain();
    }));
}

void MenuController::place(const QRect& frame)
{
    placedFrame_ = frame;
    putsBack_ = 0;
    // The server may hold another size than the panel knows of: the frame is asked for whole.
    panel_->setFrame(frame);
}

void MenuController::keepPlaced()
{
    putBackPending_ = false;
    if (isOpen_ && panel_->frame() != placedFrame_ && putsBack_ < maxPutsBack) {
        ++putsBack_;
        panel_->setFrame(placedFrame_);
    }
}

void MenuController::closePanel()
{
    isOpen_ = false;
    iconCheck_.setDisposable({});
    waitingForIcon_ = false;
    lostIcon_.setDisposable({});
    const double from = panel_->alphaValue();
    const auto scheduler = rx::Schedulers::main();
    const auto start = scheduler->now();
    std::weak_ptr<MenuController> weak = weak_from_this();
    rx::CompositeDisposable fade;
    fade.insert(rx::schedulePeriodic(scheduler, fadeStep, fadeStep, [weak, scheduler, start, from] {
        const double done = double((scheduler->now() - start).count()) / double(rx::Duration(fadeDuration).count());
        if (auto self = weak.lock())
            self->panel_->setAlphaValue(from * std::max(0.0, 1.0 - done));
    }));
    // The end of the fade holds the controller until it has run.
    fade.insert(scheduler->scheduleAfter(fadeDuration, [self = shared_from_this()] {
        self->panel_->setAlphaValue(0.0);
        if (!self->isOpen_) {
            self->panel_->orderOut();
            self->panel_->resignKey();
            self->statusItem_->highlight(false);
        }
        self->fade_.setDisposable({});
    }));
    fade_.setDisposable(fade.asDisposable());
}

bool MenuController::eventFilter(QObject* watched, QEvent* event)
{
    // A window manager may answer an older request of ours after the newest one.
    if (watched == panel_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && isOpen_
        && !putBackPending_ && panel_->frame() != placedFrame_) {
        putBackPending_ = true;
        std::weak_ptr<MenuController> weak = weak_from_this();
        QMetaObject::invokeMethod(this, [weak] {
            if (auto self = weak.lock())
                self->keepPlaced();
        }, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::Hide && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->windowType() == Qt::Popup && isOpen_) {
        popupJustClosed_ = true;
        std::weak_ptr<MenuController> weak = weak_from_this();
        popupGrace_.setDisposable(rx::Schedulers::main()->scheduleAfter(popupGrace, [weak] {
            if (auto self = weak.lock())
                self->popupJustClosed_ = false;
        }));
    }
    return QObject::eventFilter(watched, event);
}

void MenuController::windowWillClose(kit::Window&)
{
    closePanel();
}

void MenuController::windowDidResignKey(kit::Window&)
{
    // A pop-up menu (the intervals) takes the keyboard while it is open, and on X11 the focus
    // falls back to the root window when it goes: the panel takes it back instead of closing.
    if (QApplication::activePopupWidget() || popupJustClosed_) {
        panel_->activateWindow();
        return;
    }
    if (panel_->isVisible() && !isOpening_)
        closePanel();
}

void MenuController::setAnimate(bool animate)
{
    animate_ = animate;
    timer_.setDisposable({});
    frameIndex_ = 0;
    showFrame(0);
    if (!animate)
        return;
    // The frames go with the controller; they do not keep it.
    timer_.setDisposable(rx::schedulePeriodic(rx::Schedulers::main(), std::chrono::microseconds(1000000 / 30),
                                              std::chrono::microseconds(1000000 / 30), [weak = weak_from_this()] {
                                                  if (auto self = weak.lock())
                                                      self->tick();
                                              }));
}

void MenuController::tick()
{
    showFrame(frameIndex_);
    frameIndex_ = (frameIndex_ + 1) % icon_.count();
}

void MenuController::showFrame(int index)
{
    const QImage frame = icon_[index];
    if (frame.isNull()) {
        if (!missingFrameReported_)
            console(QStringLiteral("Menu icon: no frame named ") + icon_.frameName(index));
        missingFrameReported_ = true;
        return;
    }
    shownFrame_ = frame;
    statusItem_->setImage(outlinedForTray(frame));
}

} // namespace velora
