#include "Window.h"

#include "kit/AllWorkspaces.h"
#include "kit/Application.h"
#include "kit/Notifications.h"
#include "kit/ViewController.h"
#include "kit/WindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <utility>

namespace velora::kit {

namespace {

// What the window manager adds around the contents; nothing until it has framed the window.
QMargins decorationsOf(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Moved inside `within`, the top-left first: a rectangle larger than it keeps its top-left inside.
QRect inside(QRect rect, const QRect& within)
{
    rect.moveLeft(std::max(within.left(), std::min(rect.left(), within.right() + 1 - rect.width())));
    rect.moveTop(std::max(within.top(), std::min(rect.top(), within.bottom() + 1 - rect.height())));
    return rect;
}

} // namespace

Window::Window(const QRect& contentRect, StyleMask style, QScreen* screen)
    : Window(contentRect, style, screen, Qt::Window)
{
}

Window::Window(const QRect& contentRect, StyleMask style, QScreen* screen, Qt::WindowType type)
    : QWidget(nullptr, type), style_(style), type_(type)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QRect geometry = contentRect;
    if (screen) {
        setScreen(screen);
        geometry.translate(screen->geometry().topLeft());
    }
    setGeometry(geometry);
    applyFlags();
}

Window::~Window()
{
    if (contentViewController_ && isVisible()) {
        contentViewController_->beginAppearanceTransition(false);
        contentViewController_->endAppearanceTransition();
    }
    // The content controller keeps its view for a later window.
    if (contentViewController_ && contentViewController_->isViewLoaded()) {
        QWidget* view = contentViewController_->view();
        if (isAncestorOf(view))
            view->setParent(nullptr);
    }
    if (parentWindow_)
        parentWindow_->removeChildWindow(this);
}

void Window::applyFlags()
{
    // Only a dialog is transient for the window manager.
    Qt::WindowFlags flags = owner_ && type_ == Qt::Window ? Qt::Dialog : type_;
    if (style_ & Titled) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (style_ & Closable)
            flags |= Qt::WindowCloseButtonHint;
        if (style_ & Miniaturizable)
            flags |= Qt::WindowMinimizeButtonHint;
        if (style_ & Resizable)
            flags |= Qt::WindowMaximizeButtonHint;
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    if (level_ == WindowLevel::BelowDesktop)
        flags |= Qt::WindowStaysOnBottomHint;
    else if (level_ != WindowLevel::Normal)
        flags |= Qt::WindowStaysOnTopHint;
    if (ignoresMouseEvents_)
        flags |= Qt::WindowTransparentForInput;
    if (!hasShadow_)
        flags |= Qt::NoDropShadowWindowHint;
    if (!canBecomeKey())
        flags |= Qt::WindowDoesNotAcceptFocus;
    setAttribute(Qt::WA_ShowWithoutActivating,
                 (style_ & NonactivatingPanel) || !canBecomeKey() || orderingFrontOnly_);
    // Qt adds flags of its own, so compare with what was asked for last.
    if (flags == appliedFlags_)
        return;
    appliedFlags_ = flags;
    // Qt hides a window whose flags change; showing it again is no appearance transition.
    const bool wasVisible = isVisible();
    changingFlags_ = true;
    setWindowFlags(flags);
    if (wasVisible)
        show();
    changingFlags_ = false;
}

void Window::setLevel(WindowLevel level)
{
    level_ = level;
    applyFlags();
}

void Window::setIgnoresMouseEvents(bool ignores)
{
    ignoresMouseEvents_ = ignores;
    applyFlags();
}

bool Window::ignoresMouseEvents() const
{
    return ignoresMouseEvents_;
}

void Window::setOpaque(bool opaque)
{
    setAttribute(Qt::WA_TranslucentBackground, !opaque);
}

bool Window::isOpaque() const
{
    return !testAttribute(Qt::WA_TranslucentBackground);
}

void Window::setBackgroundColor(const QColor& color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::Window, color);
    setPalette(colors);
    setAutoFillBackground(true);
}

void Window::setHasShadow(bool hasShadow)
{
    hasShadow_ = hasShadow;
    applyFlags();
}

bool Window::hasShadow() const
{
    return hasShadow_;
}

void Window::setContentMinSize(const QSize& size)
{
    designedMinimum_.reset();
    setMinimumSize(size);
}

void Window::boundMinimumTo(const QSize& room, bool maximised)
{
    const QSize designed = designedMinimum_.value_or(minimumSize());
    QSize allowed = designed.boundedTo(room);
    // Qt makes a window as large as a minimum above its size, which un-maximises a maximised
    // one the window manager has not grown into a larger screen yet: its minimum rises as it grows.
    if (maximised)
        allowed = allowed.boundedTo(size());
    if (allowed == designed)
        designedMinimum_.reset();
    else
        designedMinimum_ = designed;
    if (minimumSize() != allowed)
        setMinimumSize(allowed);
}

void Window::setFrame(const QRect& frame)
{
    const QRect inner = frame.marginsRemoved(decorationsOf(*this));
    setGeometry(inner);
    // Qt moves a window whose size it takes as unchanged with the size the server last told,
    // which a window manager's late answer may have made another: the size is asked for again.
    if (QWindow* handle = windowHandle(); handle && isVisible() && handle->geometry() != inner)
        handle->setGeometry(inner);
}

void Window::replaceContentView(QWidget* view, ViewController* viewOwner)
{
    if (view == contentView_)
        return;
    if (contentView_) {
        layout()->removeWidget(contentView_);
        if (viewOwner && viewOwner->isViewLoaded() && viewOwner->view() == contentView_)
            contentView_->setParent(nullptr);
        else
            delete contentView_.data();
    }
    contentView_ = view;
    if (view) {
        layout()->addWidget(view);
        view->show();
    }
}

void Window::setContentView(QWidget* view)
{
    replaceContentView(view, contentViewController_.get());
}

void Window::setContentViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == contentViewController_)
        return;
    const auto previous = std::move(contentViewController_);
    const bool visible = isVisible();
    if (previous && visible)
        previous->beginAppearanceTransition(false);
    contentViewController_ = std::move(controller);
    replaceContentView(contentViewController_ ? contentViewController_->view() : nullptr, previous.get());
    if (contentViewController_ && visible)
        contentViewController_->beginAppearanceTransition(true);
    if (previous && visible)
        previous->endAppearanceTransition();
    if (contentViewController_ && visible)
        contentViewController_->endAppearanceTransition();
}

WindowController* Window::windowController() const
{
    return windowController_;
}

WindowDelegate* Window::delegate() const
{
    const auto delegate = delegate_.lock();
    return delegate ? *delegate : nullptr;
}

void Window::setDelegate(WindowDelegate* delegate)
{
    delegate_ = delegate ? std::weak_ptr<WindowDelegate*>(delegate->liveness_) : std::weak_ptr<WindowDelegate*>();
}

bool Window::canBecomeKey() const
{
    return style_ & Titled;
}

void Window::makeKeyAndOrderFront()
{
    show();
    // Shown while minimised, it would stay so: brought back as well, which on X11 maps it again.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    if (!canBecomeKey())
        return;
    // Qt would ask the window manager with the time of the last event it read, which need not be
    // the user's, and not before its window is mapped again: a minimised one would stay down.
    const Application* application = Application::existing();
    const std::uint32_t userTime = application ? application->userTime() : 0;
    if (!userTime || !requestActivation(*this, userTime))
        activateWindow();
}

void Window::orderFront()
{
    orderingFrontOnly_ = true;
    show();
    raise();
    orderingFrontOnly_ = false;
}

void Window::resignKey()
{
    if (isActiveWindow())
        QApplication::setActiveWindow(nullptr);
}

bool Window::makeFirstResponder(QWidget* view)
{
    if (!view || view == this) {
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
        return true;
    }
    if (!isAncestorOf(view))
        return false;
    view->setFocus(Qt::OtherFocusReason);
    return true;
}

bool Window::askToClose()
{
    WindowDelegate* delegate = this->delegate();
    return !delegate || delegate->windowShouldClose(*this);
}

void Window::performClose()
{
    if (askToClose())
        close();
}

void Window::addChildWindow(Window* child)
{
    if (!child || child == this || child->parentWindow_ == this)
        return;
    if (child->parentWindow_)
        child->parentWindow_->removeChildWindow(child);
    child->parentWindow_ = this;
    childWindows_.append(child);
    // The window manager keeps a transient window above its parent; that needs native windows.
    winId();
    child->winId();
    child->windowHandle()->setTransientParent(windowHandle());
}

void Window::center(Window* owner)
{
    owner_ = owner != this ? owner : nullptr;
    applyFlags();
    applyOwner();
    // The size the content asks for, before the window is first shown.
    if (layout())
        layout()->activate();
    const bool overOwner = owner_ && owner_->isVisible();
    QScreen* screen = overOwner ? owner_->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // Before its first map the window manager is asked for the frame it will add; without an
    // answer the owner's frame is the best guess at it, and the window is fitted again once its
    // frame is known.
    QMargins decorations = decorationsOf(*this);
    if (decorations.isNull())
        decorations = frameExtentsBeforeMapping(*this);
    fitPending_ = decorations.isNull();
    if (fitPending_ && overOwner)
        decorations = decorationsOf(*owner_);
    QRect content(QPoint(0, 0), size());
    content.moveCenter(overOwner ? owner_->geometry().center() : area.marginsRemoved(decorations).center());
    fit(content, area, decorations);
    followScreenChanges();
}

void Window::followScreenChanges()
{
    if (followsScreens_)
        return;
    followsScreens_ = true;
    const auto follow = [this](QScreen* changed) {
        const auto fitWhenOwn = [this, changed] {
            if (changed == screen())
                fitInsideScreen();
        };
        connect(changed, &QScreen::geometryChanged, this, fitWhenOwn);
        connect(changed, &QScreen::availableGeometryChanged, this, fitWhenOwn);
    };
    for (QScreen* each : QGuiApplication::screens())
        follow(each);
    connect(qApp, &QGuiApplication::screenAdded, this, follow);
    // Qt hands the windows of a removed screen to another one only after telling of the removal,
    // or, where the window manager moved a window while the program was busy, before: whichever
    // screen it is on once that is done, it has to fit there.
    connect(qApp, &QGuiApplication::screenRemoved, this,
            [this] { QMetaObject::invokeMethod(this, &Window::fitInsideScreen, Qt::QueuedConnection); });
}

void Window::fit(QRect content, const QRect& area, const QMargins& decorations)
{
    const QRect room = area.marginsRemoved(decorations);
    const QSize fitting = content.size().boundedTo(room.size());
    // Even its smallest size runs off the screen: it opens maximised, which the window manager
    // fits, frame and all, once the minimum lets it. Un-maximised, it fits as well.
    const bool maximise = fitting.width() < minimumWidth() || fitting.height() < minimumHeight();
    if (maximise)
        boundMinimumTo(room.size(), windowState() & Qt::WindowMaximized);
    const QPoint centre = content.center();
    content.setSize(fitting);
    content.moveCenter(centre);
    content = inside(content, room);
    if (testAttribute(Qt::WA_WState_Created) || !decorations.isNull()) {
        setGeometry(content);
    } else {
        // By the outer frame, which the window manager puts where asked even before it has
        // told the size of its decorations.
        resize(content.size());
        move(content.topLeft());
    }
    if (maximise)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void Window::fitOnceFramed()
{
    const QMargins decorations = decorationsOf(*this);
    if (!decorations.isNull())
        lastDecorations_ = decorations;
    if (!fitPending_ || !isVisible() || decorations.isNull())
        return;
    fitPending_ = false;
    fitInsideScreen();
}

void Window::fitInsideScreen()
{
    if (windowState() & Qt::WindowFullScreen)
        return;
    // Fitted as it is shown again, before it maps where no screen may be left. A minimised one
    // waits too: moved while iconic, Qt on X11 brings it back.
    if (!isVisible() || isMinimized()) {
        fitWhenShown_ = true;
        return;
    }
    QMargins decorations = decorationsOf(*this);
    // Just mapped, with no frame known yet, it may not be where Qt has it: the window manager may
    // have moved it, partly off a screen that is gone. Fitted again once framed, and meanwhile by
    // the frame it had, so both fits agree.
    if (decorations.isNull()) {
        fitPending_ = true;
        decorations = lastDecorations_;
    }
    fitInside(decorations);
}

void Window::fitInside(const QMargins& decorations)
{
    const QRect area = screen()->availableGeometry();
    const QSize room = area.marginsRemoved(decorations).size();
    // Back on a screen that holds it as the user left it.
    if (leftAt_ && area.contains(leftAt_->marginsAdded(decorations))) {
        const QRect back = *std::exchange(leftAt_, std::nullopt);
        const bool unmaximise = std::exchange(maximisedToFit_, false);
        if (unmaximise)
            setWindowState(windowState() & ~Qt::WindowMaximized);
        // The state may reach the window later than this: it is not maximised from here.
        boundMinimumTo(room, !unmaximise && (windowState() & Qt::WindowMaximized));
        setGeometry(back);
        return;
    }
    if (windowState() & Qt::WindowMaximized) {
        // The window manager maximises it into the area, frame and all, once the minimum yields.
        boundMinimumTo(room, true);
        return;
    }
    // A minimum lowered for a smaller screen comes back as far as this one allows.
    if (designedMinimum_)
        boundMinimumTo(room, false);
    if (area.contains(geometry().marginsAdded(decorations)))
        return;
    const QRect before = geometry();
    fittingToScreen_ = true;
    fit(before, area, decorations);
    fittingToScreen_ = false;
    if (!leftAt_)
        leftAt_ = before;
    maximisedToFit_ = maximisedToFit_ || (windowState() & Qt::WindowMaximized);
    fittedSize_ = size();
}

void Window::forgetWhereLeft()
{
    leftAt_.reset();
    maximisedToFit_ = false;
}

void Window::fitBeforeShowing()
{
    QMargins decorations = decorationsOf(*this);
    if (decorations.isNull())
        decorations = frameExtentsBeforeMapping(*this);
    fitPending_ = decorations.isNull();
    fitInside(decorations);
}

void Window::applyOwner()
{
    if (!owner_)
        return;
    // The window manager keeps a transient window above its owner; that needs native windows.
    winId();
    owner_->winId();
    windowHandle()->setTransientParent(owner_->windowHandle());
}

void Window::removeChildWindow(Window* child)
{
    if (!child || child->parentWindow_ != this)
        return;
    childWindows_.removeAll(child);
    child->parentWindow_ = nullptr;
    if (child->windowHandle())
        child->windowHandle()->setTransientParent(nullptr);
}

QList<Window*> Window::childWindows() const
{
    QList<Window*> children;
    for (const auto& child : childWindows_)
        if (child)
            children.append(child);
    return children;
}

void Window::setVisible(bool visible)
{
    if (changingFlags_) {
        QWidget::setVisible(visible);
        return;
    }
    if (visible) {
        applyFlags();
        applyOwner();
        if (std::exchange(fitWhenShown_, false))
            fitBeforeShowing();
    }
    const auto controller = contentViewController_;
    if (controller)
        controller->beginAppearanceTransition(visible);
    QWidget::setVisible(visible);
    if (controller)
        controller->endAppearanceTransition();
}

bool Window::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    WindowDelegate* delegate = this->delegate();
    switch (event->type()) {
    case QEvent::Show:
        if (!shownOnce_) {
            shownOnce_ = true;
            if (initialFirstResponder_)
                makeFirstResponder(initialFirstResponder_);
        }
        lastPosition_ = pos();
        fitOnceFramed();
        break;
    case QEvent::Hide:
        fitPending_ = false;
        break;
    case QEvent::Move: {
        fitOnceFramed();
        const QPoint delta = pos() - lastPosition_;
        lastPosition_ = pos();
        if (isVisible() && !delta.isNull())
            for (Window* child : childWindows())
                child->move(child->pos() + delta);
        break;
    }
    case QEvent::WindowActivate:
        if (delegate)
            delegate->windowDidBecomeKey(*this);
        postNotification(notification::windowDidBecomeKey, this);
        break;
    case QEvent::WindowDeactivate:
        if (delegate)
            delegate->windowDidResignKey(*this);
        postNotification(notification::windowDidResignKey, this);
        break;
    case QEvent::Resize: {
        fitOnceFramed();
        if (designedMinimum_ && (windowState() & Qt::WindowMaximized))
            fitInsideScreen();
        // Resized by the user since a smaller screen fitted it: that size is the one to keep.
        if (leftAt_ && !fittingToScreen_ && !(windowState() & Qt::WindowMaximized) && size() != fittedSize_)
            forgetWhereLeft();
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->oldSize().isValid() && resize->oldSize() != resize->size()) {
            if (delegate)
                delegate->windowDidResize(*this);
            postNotification(notification::windowDidResize, this);
        }
        break;
    }
    case QEvent::WindowStateChange: {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & Qt::WindowFullScreen) && !(windowState() & Qt::WindowFullScreen)) {
            if (delegate)
                delegate->windowDidExitFullScreen(*this);
            postNotification(notification::windowDidExitFullScreen, this);
        }
        if ((change->oldState() & Qt::WindowMinimized) && !isMinimized() && isVisible() && std::exchange(fitWhenShown_, false))
            fitInsideScreen();
        // Un-maximised by the user (this window's own un-maximise forgets first).
        if ((change->oldState() & Qt::WindowMaximized) && !(windowState() & Qt::WindowMaximized))
            forgetWhereLeft();
        // Maximised, its size may have come before its state: the minimum follows the size now.
        if (!(change->oldState() & Qt::WindowMaximized) && (windowState() & Qt::WindowMaximized) && designedMinimum_)
            fitInsideScreen();
        break;
    }
    default:
        break;
    }
    return result;
}

void Window::closeEvent(QCloseEvent* event)
{
    // Only a close that comes from outside (the title bar, the window manager) asks the delegate;
    // performClose has asked already and close() never asks.
    if (event->spontaneous() && !askToClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (WindowDelegate* delegate = this->delegate())
        delegate->windowWillClose(*this);
    postNotification(notification::windowWillClose, this);
}

void Window::keyPressEvent(QKeyEvent* event)
{
    // F10 opens the menu bar, as on this desktop's own windows.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* bar = findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
        if (bar && !bar->actions().isEmpty()) {
            event->accept();
            bar->setActiveAction(bar->actions().constFirst());
            return;
        }
    }
    if (deliverKey(*this, *event))
        event->accept();
    else if (event->matches(QKeySequence::Close) && (style_ & Titled) && (style_ & Closable))
        performClose();
    else
        QWidget::keyPressEvent(event);
}

} // namespace velora::kit
