/*
 * Draws the popover's body and arrow as one closed path, filled, optionally stroked and given a
 * highlight line along the top. The geometry is computed with y growing upwards; painting flips
 * the painter and `outline` flips the path, and the two flips must agree for the outline to match
 * what is drawn. Setters go through `changed`, which schedules a repaint and announces the shape,
 * and a resize announces it too.
 */
#include "PopoverWindowFrame.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velora {

namespace {

// An arc of the y-up plane from `from` to `to` degrees, counter-clockwise. Qt measures angles
// in y-down terms, so both change sign.
void arc(QPainterPath& path, const QPointF& centre, double radius, double from, double to)
{
    // `arcTo` first draws a line from the current point to the start of the arc, which is how
    // `shape` gets its straight edges without separate lines.
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -from, -(to - from));
}

void lines(QPainterPath& path, std::initializer_list<QPointF> points)
{
    for (const QPointF& point : points)
        path.lineTo(point);
}

} // namespace

PopoverWindowFrame::PopoverWindowFrame(QWidget* parent) : QWidget(parent)
{
    // Keeps the margin and the corners outside the path clear.
    setAttribute(Qt::WA_TranslucentBackground);
}

PopoverWindowFrame::PopoverWindowFrame(const QRect& frame, QWidget* parent) : PopoverWindowFrame(parent)
{
    setGeometry(frame);
}

void PopoverWindowFrame::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    changed();
}

void PopoverWindowFrame::setTopHighlightColor(const std::optional<QColor>& color)
{
    topHighlightColor_ = color;
    changed();
}

void PopoverWindowFrame::setBorderColor(const QColor& color)
{
    borderColor_ = color;
    changed();
}

void PopoverWindowFrame::setBorderWidth(double width)
{
    borderWidth_ = width;
    changed();
}

void PopoverWindowFrame::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    changed();
}

void PopoverWindowFrame::setArrowSize(const QSizeF& size)
{
    arrowSize_ = size;
    changed();
}

void PopoverWindowFrame::setArrowDirection(PopoverArrowDirection direction)
{
    arrowDirection_ = direction;
    changed();
}

// The repaint is queued, while the signal goes out on each call, even for a colour or an unchanged
// value.
void PopoverWindowFrame::changed()
{
    update();
    emit shapeChanged();
}

void PopoverWindowFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit shapeChanged();
}

// A stroke of width 1 centred on x = 0.5 covers exactly 0 to 1. The width is truncated before the
// test, so 1.5 counts as odd and 0.5 as even. `strokes` must be checked first, because converting
// a double outside the integer's range is undefined.
QRectF PopoverWindowFrame::drawingRect() const
{
    QRectF rect(QPointF(0, 0), QSizeF(size()));
    // An odd stroke falls on whole pixels from half-point inset bounds; kept local to each draw.
    if (strokes() && static_cast<std::int64_t>(borderWidth_) % 2 == 1)
        rect.adjust(0.5, 0.5, -0.5, -0.5);
    return rect;
}

QPainterPath PopoverWindowFrame::outline() const
{
    // Maps y to height - y, as the painter does in `paintEvent`: with a height of 124, a top edge
    // at 112 becomes 12.
    return QTransform(1, 0, 0, -1, 0, height()).map(shape(drawingRect()));
}

bool PopoverWindowFrame::strokes() const
{
    // Beyond a 64-bit integer the odd-width test has no whole number to look at.
    constexpr double limit = 9.2e18;
    return std::isfinite(borderWidth_) && borderWidth_ > 0 && borderWidth_ < limit;
}

QPainterPath PopoverWindowFrame::shape(const QRectF& rect) const
{
    const double r = cornerRadius_;
    const double w = arrowSize_.width();
    const double h = arrowSize_.height();
    // `body` joins the centres of the corner arcs, not the visible edges. For 224 x 124 with
    // radius 10 and arrow height 12 it spans x from 22 to 202; the edges lie at 12 and 212, and a
    // left arrow's tip at 0.
    const QRectF body = rect.adjusted(r + h, r + h, -(r + h), -(r + h));
    const double minX = body.left();
    const double maxX = body.right();
    const double minY = body.top();
    const double maxY = body.bottom();
    const double midX = body.center().x();
    const double midY = body.center().y();
    using std::floor;

    QPainterPath path;
    path.moveTo(minX - r, minY);
    arc(path, {minX, minY}, r, 180, 270);
    // Each arrow is inserted between the two corners of its edge, with its points in the direction
    // of travel, so the path does not cross itself. Flooring gives whole coordinates: a centre of
    // 112 and width 23 yield 100, 112 and 123. With `undefined` no arrow is added, but the margin
    // stays.
    if (arrowDirection_ == PopoverArrowDirection::down)
        lines(path, {{floor(midX - w / 2), minY - r}, {floor(midX), minY - r - h}, {floor(midX + w / 2), minY - r}});
    arc(path, {maxX, minY}, r, 270, 360);
    if (arrowDirection_ == PopoverArrowDirection::right)
        lines(path, {{maxX + r, floor(midY - w / 2)}, {maxX + r + h, floor(midY)}, {maxX + r, floor(midY + w / 2)}});
    arc(path, {maxX, maxY}, r, 0, 90);
    if (arrowDirection_ == PopoverArrowDirection::up)
        lines(path, {{floor(midX + w / 2), maxY + r}, {floor(midX), maxY + r + h}, {floor(midX - w / 2), maxY + r}});
    arc(path, {minX, maxY}, r, 90, 180);
    if (arrowDirection_ == PopoverArrowDirection::left)
        lines(path, {{minX - r, floor(midY + w / 2)}, {minX - r - h, floor(midY)}, {minX - r, floor(midY - w / 2)}});
    // Closing draws what remains of the left edge, back to the starting point.
    path.closeSubpath();
    return path;
}

void PopoverWindowFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape is written y-up: flip once here.
    painter.translate(0, height());
    // The scale acts on coordinates before the translation above, so y becomes height - y;
    // swapping the calls would move the drawing out of view.
    painter.scale(1, -1);

    const QRectF rect = drawingRect();
    const QPainterPath path = shape(rect);
    painter.fillPath(path, backgroundColor_);
    if (strokes()) {
        QPen pen(borderColor_, borderWidth_);
        // Round joins keep the arrow's sharp tip from growing a long mitre.
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(path, pen);
    }
    if (topHighlightColor_) {
        const double r = cornerRadius_;
        const double h = arrowSize_.height();
        const QRectF inner = rect.adjusted(h, h, -h, -h);
        const double x0 = std::floor(inner.left() + r / 2);
        // In the flipped plane `bottom()` is the visual top, so this is the row just under the
        // border.
        const double y = inner.bottom() - (strokes() ? borderWidth_ : 0) - 1;
        const double width = inner.width() - r;
        painter.setRenderHint(QPainter::Antialiasing, false);
        if (arrowDirection_ == PopoverArrowDirection::up) {
            const double w = arrowSize_.width();
            // The line leaves a gap where the arrow opens. For a 224-wide view with default sizes,
            // x0 is 17 and width 190, so part is 83: the pieces run from 17 to 100 and from 123 to
            // 206, matching the arrow's base.
            const double part = std::floor(width / 2 - w / 2);
            painter.fillRect(QRectF(x0, y, part, 1), *topHighlightColor_);
            painter.fillRect(QRectF(std::floor(x0 + width / 2 + w / 2), y, part, 1), *topHighlightColor_);
        } else {
            painter.fillRect(QRectF(x0, y, width, 1), *topHighlightColor_);
        }
    }
}

} // namespace velora
