#pragma once

#include "kit/Layer.h"

namespace velora::kit {

// A layer that strokes a shape: the part of the outline from `strokeStart` to `strokeEnd`
// (fractions of its length) is drawn `lineWidth` wide in `strokeColor`.
class ShapeLayer : public Layer {
    Q_OBJECT
public:
    explicit ShapeLayer(QObject* parent = nullptr);

    double strokeStart() const { return strokeStart_; }
    void setStrokeStart(double fraction);
    double strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(double fraction);
    // Clear until set: no stroke.
    QColor strokeColor() const { return strokeColor_; }
    void setStrokeColor(const QColor& color);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);

private:
    double strokeStart_ = 0;
    double strokeEnd_ = 1;
    QColor strokeColor_ = Qt::transparent;
    double lineWidth_ = 1;
};

} // namespace velora::kit
