#pragma once

#include "PopoverArrowDirection.h"

#include <QColor>
#include <QSizeF>
#include <QWidget>
#include <optional>

class QPainterPath;

namespace velora {

// Draws a popover's shape: a rounded body inset by the arrow height on every side, with the
// arrow standing out into that margin on the side the direction names. Every setter redraws.
class PopoverWindowFrame : public QWidget {
    Q_OBJECT
public:
    explicit PopoverWindowFrame(QWidget* parent = nullptr);
    explicit PopoverWindowFrame(const QRect& frame, QWidget* parent = nullptr);

    const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    const std::optional<QColor>& topHighlightColor() const { return topHighlightColor_; }
    void setTopHighlightColor(const std::optional<QColor>& color);
    const QColor& borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);
    // Drawn only when finite, positive and within a 64-bit integer.
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    // Width: the base along the edge; height: how far the tip stands out.
    const QSizeF& arrowSize() const { return arrowSize_; }
    void setArrowSize(const QSizeF& size);
    PopoverArrowDirection arrowDirection() const { return arrowDirection_; }
    void setArrowDirection(PopoverArrowDirection direction);

    // The drawn shape in the view's own (y-down) coordinates.
    QPainterPath outline() const;

signals:
    // The outline may have changed.
    void shapeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // In y-up coordinates, counter-clockwise from the bottom-left corner.
    QPainterPath shape(const QRectF& rect) const;
    bool strokes() const;
    // The drawing rectangle of this draw, in y-up coordinates.
    QRectF drawingRect() const;
    void changed();

    QColor backgroundColor_ = Qt::white;
    std::optional<QColor> topHighlightColor_;
    QColor borderColor_ = Qt::transparent;
    double borderWidth_ = 0;
    double cornerRadius_ = 10;
    QSizeF arrowSize_{23, 12};
    PopoverArrowDirection arrowDirection_ = PopoverArrowDirection::left;
};

} // namespace velora
