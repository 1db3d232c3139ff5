/*
 * Paints a flat button from its own fields: the setters store a value and ask for a repaint, and
 * paintEvent() picks normal or highlighted colours at that moment through isHighlighted(). Hover
 * arrives from the mouse streams by way of hoverChanged(), while the pressed state is read from
 * the kit's button. sizeHint() and paintEvent() both count image, gap and title, so their layout
 * rules must change together.
 */
#include "FlatButton.h"

#include "RoundedFill.h"
#include "Rivulo/MouseTracking.h"
#include "kit/Image.h"

#include <QPainter>

namespace velora {

namespace {
constexpr int kPadding = 12;
constexpr int kImageSpacing = 6;
} // namespace

FlatButton::FlatButton(QWidget* parent) : kit::Button(Type::Momentary, {}, parent)
{
    setBordered(false);
    // Tab reaches it; a click leaves the keyboard where the user was typing.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The lambdas hold this, so their subscriptions are kept in bag_ and end with the button. The
    // call is virtual, so a subclass's override receives both changes.
    mouseEntered(*this).subscribe([this](const kit::Event&) { hoverChanged(true); }).disposed(bag_);
    mouseExited(*this).subscribe([this](const kit::Event&) { hoverChanged(false); }).disposed(bag_);
}

FlatButton::FlatButton(const QRect& frame, QWidget* parent) : FlatButton(parent)
{
    setGeometry(frame);
}

FlatButton::~FlatButton() = default;

// An override has to call this version, or hovered_ no longer follows the pointer.
void FlatButton::hoverChanged(bool hovered)
{
    hovered_ = hovered;
    update();
}

bool FlatButton::isHighlighted() const
{
    // isTracked is asked at each paint and not remembered, so a change of tracking shows at the
    // next repaint even while the pointer stays over the button.
    return isDown() || (hovered_ && isTracked(*this));
}

QColor FlatButton::currentBackgroundColor() const
{
    return isHighlighted() ? highlightedBackgroundColor_ : backgroundColor_;
}

QColor FlatButton::currentImageColor() const
{
    return isHighlighted() ? highlightedImageColor_ : imageColor_;
}

QColor FlatButton::currentTitleColor() const
{
    return isHighlighted() ? highlightedTitleColor_ : titleColor_;
}

void FlatButton::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    update();
}

void FlatButton::setHighlightedBackgroundColor(const QColor& color)
{
    highlightedBackgroundColor_ = color;
    update();
}

void FlatButton::setImageColor(const QColor& color)
{
    imageColor_ = color;
    update();
}

void FlatButton::setHighlightedImageColor(const QColor& color)
{
    highlightedImageColor_ = color;
    update();
}

void FlatButton::setTitleColor(const QColor& color)
{
    titleColor_ = color;
    update();
}

void FlatButton::setHighlightedTitleColor(const QColor& color)
{
    highlightedTitleColor_ = color;
    update();
}

void FlatButton::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

QSize FlatButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QSize icon = image().isNull() ? QSize() : iconSize();
    // A title 40 wide with an icon 16 wide gives 24 + 40 + 16 + 6 = 86; the spacing counts only
    // when both are present.
    int width = 2 * kPadding + metrics.horizontalAdvance(title());
    if (!icon.isEmpty())
        width += icon.width() + (title().isEmpty() ? 0 : kImageSpacing);
    const int height = std::max(metrics.height(), icon.height()) + 12;
    return {width, height};
}

void FlatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Greyed as the toolkit's own buttons are: a click on it does nothing.
    if (!isEnabled())
        painter.setOpacity(0.4);
    fillRoundedRect(painter, rect(), cornerRadius_, currentBackgroundColor());
    painter.setRenderHint(QPainter::Antialiasing);

    const QFontMetrics metrics(font());
    const QSize icon = image().isNull() ? QSize() : iconSize().boundedTo(size());
    const int titleWidth = metrics.horizontalAdvance(title());
    const int gap = !icon.isEmpty() && titleWidth > 0 ? kImageSpacing : 0;
    // The group is centred: in a width of 100, that title and icon start at (100 - 16 - 6 - 40) /
    // 2 = 19, and the title follows at 19 + 22 = 41.
    int x = (width() - icon.width() - gap - titleWidth) / 2;
    if (!icon.isEmpty()) {
        kit::tinted(image(), currentImageColor())
            .paint(&painter, QRect(QPoint(x, (height() - icon.height()) / 2), icon));
        x += icon.width() + gap;
    }
    if (titleWidth > 0) {
        painter.setPen(currentTitleColor());
        painter.setFont(font());
        painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, title());
    }
}

} // namespace velora
