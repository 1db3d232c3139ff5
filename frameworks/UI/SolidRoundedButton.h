#pragma once

#include "kit/Button.h"

#include <QColor>

namespace velora {

// A pill filled with its colour, its title in white. Layer-backed: resizing it through its
// layer keeps its centre where it is.
class SolidRoundedButton : public kit::Button {
    Q_OBJECT
public:
    explicit SolidRoundedButton(QWidget* parent = nullptr);

    // One element per click.
    rx::Observable<rx::Unit> tap() const { return controlEvent(); }

    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    // Of the title and the image: white, unless the colour is too light for it.
    QColor labelColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = QColor(0x29, 0x2e, 0x33);
};

} // namespace velora
