/*
 * Draws a text link and turns a left press and release over it, or an activation through
 * kit::makePressable, into an element of clicks_. The enter and leave events drive the underline,
 * and the stream completes with the widget.
 */
#include "HoverButton.h"

#include "kit/Accessibility.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace velora {

HoverButton::HoverButton(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::makePressable(*this, [this] { clicks_.onNext({}); });
    kit::setAccessibilityRole(*this, QAccessible::Link);
}

HoverButton::~HoverButton()
{
    clicks_.onCompleted();
}

void HoverButton::setText(const QString& text)
{
    text_ = text;
    kit::setAccessibilityLabel(*this, text);
    // The fixed size policy holds the widget to sizeHint(), which depends on the text, so the
    // layout must be told to ask again.
    updateGeometry();
    update();
}

QSize HoverButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_) + 2, metrics.height() + 2};
}

void HoverButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont face = font();
    face.setUnderline(hovered_);
    painter.setFont(face);
    painter.setPen(palette().color(QPalette::Link));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

void HoverButton::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void HoverButton::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

void HoverButton::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
}

void HoverButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A press with another button, or a release away from the widget, gives no click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        clicks_.onNext({});
}

} // namespace velora
