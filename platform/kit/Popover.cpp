/*
 * Shows a controller's view in a frameless window placed by popupFrame(). show() builds the window
 * if there is none and moves the view into it; close() hides the window, takes the view back and
 * discards the window, so the next show() starts with a new one. A window that hides by itself
 * reports through PopoverWindow and is led to the same close().
 */
#include "Popover.h"

#include "kit/ViewController.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace velora::kit {

namespace {

// Tells the popover when a popup window closes itself (a click outside it).
class PopoverWindow : public QWidget {
public:
    PopoverWindow(Qt::WindowFlags flags, std::function<void()> closed) : QWidget(nullptr, flags), closed_(std::move(closed)) {}

protected:
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (closed_)
            closed_();
    }

private:
    std::function<void()> closed_;
};

} // namespace

Popover::Popover(QObject* parent) : QObject(parent)
{
}

Popover::~Popover()
{
    // Comes first because deleting the window would delete the view too while it is still its
    // child.
    takeBackContent();
    delete window_.data();
}

void Popover::setContentViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == contentViewController_)
        return;
    const bool shown = isShown();
    // Closed while the old controller is still set, so that it is the one told of its
    // disappearance.
    if (shown)
        close();
    contentViewController_ = std::move(controller);
}

bool Popover::isShown() const
{
    return window_ && window_->isVisible();
}

void Popover::show(const QRect& rect, QWidget* view, RectEdge preferredEdge)
{
    if (!contentViewController_ || !view)
        return;
    const bool wasShown = isShown();
    if (!window_) {
        // A tooltip lets the pointer through to the window system too: otherwise the view under it
        // would see the pointer leave and take the tooltip away.
        const Qt::WindowFlags flags = isTooltip_ ? Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                                                       | Qt::WindowTransparentForInput
                                                 : Qt::Popup | Qt::FramelessWindowHint;
        // The callback runs on each hide, so the "closing" property tells close()'s own hide from
        // the window's. The call is queued to keep close() out of the hide event; if another
        // close() gets there first, it finds no window and returns.
        window_ = new PopoverWindow(flags, [this] {
            if (!window_ || window_->property("closing").toBool())
                return;
            // The window closed itself: bring the popover to the same state as close().
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        });
        window_->setObjectName(QStringLiteral("popover"));
        if (isTooltip_) {
            window_->setAttribute(Qt::WA_TransparentForMouseEvents);
            window_->setAttribute(Qt::WA_ShowWithoutActivating);
            window_->setFocusPolicy(Qt::NoFocus);
        }
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    QWidget* content = contentViewController_->view();
    if (content->parentWidget() != window_) {
        window_->layout()->addWidget(content);
        content->show();
    }
    if (isTooltip_)
        content->setAttribute(Qt::WA_TransparentForMouseEvents);

    // A view that was given an explicit size keeps it; otherwise its size hint decides.
    const QSize size = content->testAttribute(Qt::WA_Resized) ? content->size() : content->sizeHint();
    const QRect anchor(view->mapToGlobal(rect.topLeft()), rect.size());
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = view->screen();
    window_->setGeometry(popupFrame(anchor, size, preferredEdge, screen->geometry()));
    // A popover that was already open has only been moved, so its controller gets no second
    // appearance transition.
    if (wasShown)
        return;
    // A picker takes the keyboard at its first control; closing gives it back where it was.
    if (!isTooltip_ && !window_->focusWidget())
        for (QWidget* at = window_->nextInFocusChain(); at && at != window_; at = at->nextInFocusChain())
            if ((at->focusPolicy() & Qt::TabFocus) && at->isEnabled() && !at->focusProxy() && window_->isAncestorOf(at)) {
                at->setFocus(Qt::PopupFocusReason);
                break;
            }
    contentViewController_->beginAppearanceTransition(true);
    window_->show();
    contentViewController_->endAppearanceTransition();
}

void Popover::close()
{
    if (!window_)
        return;
    // Asks the controller rather than the window: after a click outside, the window is already
    // hidden but the controller has not yet been told.
    const bool wasShown = contentViewController_ && contentViewController_->appearance() != ViewController::Appearance::Disappeared;
    if (wasShown)
        contentViewController_->beginAppearanceTransition(false);
    // Set before hide(), which runs the callback at once and would otherwise queue another
    // close().
    window_->setProperty("closing", true);
    window_->hide();
    // Needs window_ still set, and must free the view before the window is destroyed with its
    // children.
    takeBackContent();
    window_->deleteLater();
    // Cleared now, as the deletion comes later: a didClose handler that calls show() gets a new
    // window.
    window_.clear();
    if (wasShown) {
        contentViewController_->endAppearanceTransition();
        emit didClose();
    }
}

void Popover::takeBackContent()
{
    // The controller owns its view; the window only shows it.
    if (window_ && contentViewController_ && contentViewController_->isViewLoaded()) {
        QWidget* content = contentViewController_->view();
        // A view that has since been moved to another parent is left alone.
        if (content->parentWidget() == window_) {
            content->hide();
            content->setParent(nullptr);
        }
    }
}

} // namespace velora::kit
