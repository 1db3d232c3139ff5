#include "PanelFocus.h"

#include "kit/Accessibility.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QWidget>

namespace velora::kit {

namespace {

// The panel's controls in the order of the focus chain.
QList<QWidget*> stopsIn(QWidget& panel)
{
    QList<QWidget*> stops;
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

bool PanelFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !panel_ || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool back = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    QWidget* keyboard = QApplication::focusWidget();
    if (watched != keyboard || !keyboard || !panel_->isAncestorOf(keyboard))
        return false;
    const QList<QWidget*> stops = stopsIn(*panel_);
    if (stops.isEmpty())
        return false;
    const qsizetype at = stops.indexOf(keyboard);
    const qsizetype count = stops.size();
    const qsizetype to = at < 0 ? 0 : (at + (back ? count - 1 : 1)) % count;
    stops[to]->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

} // namespace velora::kit
