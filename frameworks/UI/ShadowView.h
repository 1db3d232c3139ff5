/*
 * A widget that paints a soft shadow from a colour, an offset and a radius; setting one of them
 * schedules a repaint.
 */
#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>

namespace velora {

// Casts a soft shadow of its bounds under its subviews.
class ShadowView : public QWidget {
    Q_OBJECT
public:
    explicit ShadowView(QWidget* parent = nullptr);

    const QColor& shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor& color);
    const QPointF& shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const QPointF& offset);
    double shadowRadius() const { return shadowRadius_; }
    // A negative radius is stored as 0, which paints a single ring with square corners.
    void setShadowRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // An alpha of 102 out of 255 is 40 % opacity.
    QColor shadowColor_ = QColor(0, 0, 0, 102);
    QPointF shadowOffset_;
    double shadowRadius_ = 8;
};

} // namespace velora
