/*
 * Starts a window move on a left press and falls back to moving the window by hand when the window
 * system declines.
 */
#include "DraggableEffectView.h"

#include <QMouseEvent>
#include <QWindow>

namespace velora {

DraggableEffectView::DraggableEffectView(QWidget* parent) : kit::VisualEffectView(parent)
{
    setMaterial(Material::Popover);
    setBlendingMode(BlendingMode::WithinWindow);
}

void DraggableEffectView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    event->accept();
    // On success grab_ stays empty, so mouseMoveEvent does not move the window a second time.
    if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove())
        return;
    // With the pointer at (500, 300) and the window at (450, 280) this is (50, 20); a pointer at
    // (510, 300) then puts the window at (460, 280).
    grab_ = event->globalPosition().toPoint() - window()->pos();
}

void DraggableEffectView::mouseMoveEvent(QMouseEvent* event)
{
    if (grab_)
        window()->move(event->globalPosition().toPoint() - *grab_);
}

void DraggableEffectView::mouseReleaseEvent(QMouseEvent*)
{
    grab_.reset();
}

} // namespace velora
