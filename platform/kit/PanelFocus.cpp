/*
 * Holds the keyboard inside a panel through an event filter on the whole application, installed by
 * open() and removed by close(). The filter hands Tab to step() and arrows to keepArrow(), which
 * falls back on step() when a control's own handling lets the focus out. step() lists the controls
 * afresh through stopsIn(), so one disabled or hidden meanwhile is passed over.
 */
#include "PanelFocus.h"

#include "kit/Accessibility.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QScopedValueRollback>
#include <QWidget>
#include <memory>

namespace velora::kit {

namespace {

// The panel's controls in the order of the focus chain.
QList<QWidget*> stopsIn(QWidget& panel)
{
    QList<QWidget*> stops;
    // The focus chain is a ring through the whole window: the walk ends back at the panel, and
    // widgets outside it are dropped.
    for (QWidget* at = panel.nextInFocusChain(); at && at != &panel; at = at->nextInFocusChain())
        if (panel.isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isEnabled() && at->isVisibleTo(&panel)
            && !at->focusProxy() && !stops.contains(at))
            stops << at;
    return stops;
}

} // namespace

PanelFocus::PanelFocus(QWidget& panel) : QObject(&panel), panel_(&panel)
{
    setReachable(false);
}

void PanelFocus::setReachable(bool reachable)
{
    if (!panel_)
        return;
    for (QWidget* control : panel_->findChildren<QWidget*>())
        reachable ? restoreTabFocus(*control) : holdBackTabFocus(*control);
}

PanelFocus::~PanelFocus()
{
    if (open_)
        qApp->removeEventFilter(this);
}

void PanelFocus::open(QWidget* opener)
{
    if (!panel_)
        return;
    opener_ = opener;
    if (!open_)
        qApp->installEventFilter(this);
    open_ = true;
    // Has to come before the search, since stopsIn() passes over controls without a Tab focus
    // policy.
    setReachable(true);
    if (const QList<QWidget*> stops = stopsIn(*panel_); !stops.isEmpty())
        stops.first()->setFocus(Qt::TabFocusReason);
}

void PanelFocus::close()
{
    if (!open_)
        return;
    open_ = false;
    qApp->removeEventFilter(this);
    const QWidget* keyboard = QApplication::focusWidget();
    if (panel_ && opener_ && keyboard && panel_->isAncestorOf(keyboard) && opener_->isVisible() && opener_->isEnabled())
        opener_->setFocus(Qt::OtherFocusReason);
    setReachable(false);
}

void PanelFocus::step(QWidget* from, bool back)
{
    const QList<QWidget*> stops = stopsIn(*panel_);
    if (stops.isEmpty())
        return;
    const qsizetype at = stops.indexOf(from);
    const qsizetype count = stops.size();
    // With 4 controls, back from 0 gives (0 + 3) % 4 = 3 and forward from 3 gives 4 % 4 = 0;
    // adding count - 1 keeps the sum from going negative. A widget not in the list leads to the
    // first control.
    const qsizetype to = at < 0 ? 0 : (at + (back ? count - 1 : 1)) % count;
    stops[to]->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

bool PanelFocus::keepArrow(QObject* watched, QWidget* keyboard, QKeyEvent& key)
{
    // An arrow no control of the panel used goes no further than the panel: nothing behind it acts.
    if (watched != keyboard) {
        if (static_cast<QWidget*>(watched)->isAncestorOf(panel_)) {
            key.accept();
            return true;
        }
        return false;
    }
    // The copy sent below passes through this filter again; the flag lets it reach the control
    // instead of being copied once more.
    if (passing_)
        return false;
    // The control answers the arrow first; a button outside a group takes it for Tab and may hand
    // the keyboard to what lies behind: it goes on round the panel's controls instead.
    const std::unique_ptr<QEvent> copy(key.clone());
    const QPointer<QWidget> from(keyboard);
    {
        const QScopedValueRollback passing(passing_, true);
        QCoreApplication::sendEvent(keyboard, copy.get());
    }
    const QWidget* now = QApplication::focusWidget();
    // Handling the arrow may have closed the panel, and then the focus is left where it went.
    if (open_ && panel_ && (!now || !panel_->isAncestorOf(now))) {
        const bool mirrored = from && from->isRightToLeft();
        const bool back = key.key() == Qt::Key_Up || key.key() == (mirrored ? Qt::Key_Right : Qt::Key_Left);
        step(from, back);
    }
    key.accept();
    return true;
}

bool PanelFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !panel_ || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    QWidget* keyboard = QApplication::focusWidget();
    if (!keyboard || !panel_->isAncestorOf(keyboard))
        return false;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: return keepArrow(watched, keyboard, *key);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (watched != keyboard)
            return false;
        // Shift+Tab can arrive as Backtab or as Tab with Shift held, so both count as backwards.
        step(keyboard, key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
        return true;
    default: return false;
    }
}

} // namespace velora::kit
