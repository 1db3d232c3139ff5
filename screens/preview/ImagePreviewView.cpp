/*
 * Publishes mouse presses and left and right requests as streams, and on every resize lays the
 * subviews out at once with the function from setLayout.
 */
#include "ImagePreviewView.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace velora {

ImagePreviewView::ImagePreviewView(QWidget* parent) : ColoredView(parent), kit::SelfLayout(static_cast<QWidget&>(*this))
{
    setFocusPolicy(Qt::StrongFocus);
}

void ImagePreviewView::setLayout(std::function<void()> layout)
{
    layout_ = std::move(layout);
    setNeedsLayout();
}

bool ImagePreviewView::moveLeft()
{
    left_.onNext({});
    return true;
}

bool ImagePreviewView::moveRight()
{
    right_.onNext({});
    return true;
}

void ImagePreviewView::keyPressEvent(QKeyEvent* event)
{
    // The base class sees the key only if deliverKey did not take it.
    if (!kit::deliverKey(*this, *event))
        ColoredView::keyPressEvent(event);
}

void ImagePreviewView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    click_.onNext({});
    event->accept();
}

void ImagePreviewView::resizeEvent(QResizeEvent* event)
{
    ColoredView::resizeEvent(event);
    setNeedsLayout();
    layoutIfNeeded();
}

void ImagePreviewView::layout()
{
    // Empty until setLayout is called; an earlier resize places nothing.
    if (layout_)
        layout_();
}

} // namespace velora
