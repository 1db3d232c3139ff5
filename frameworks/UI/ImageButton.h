#pragma once

#include "kit/Button.h"

#include <QColor>

namespace velora {

// A borderless button that shows only its image, as a stencil in its colour.
class ImageButton : public kit::Button {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

    const QColor& color() const { return color_; }
    void setColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = QColor(0x29, 0x2e, 0x33);
};

} // namespace velora
