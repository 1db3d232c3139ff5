#pragma once

#include "kit/ImageView.h"

#include <QColor>

namespace velora {

// An image view that draws its image as a stencil: the image's shape in one colour.
class ColoredImageView : public kit::ImageView {
    Q_OBJECT
public:
    explicit ColoredImageView(QWidget* parent = nullptr);

    const QColor& imageColor() const { return imageColor_; }
    void setImageColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor imageColor_ = Qt::black;
};

} // namespace velora
