#pragma once

#include "kit/Button.h"
#include "rx/DisposeBag.h"

#include <QColor>

namespace velora {

// A borderless button drawn from its colours: a rounded fill, an image as a stencil and a
// title. It shows its highlighted colours while pressed, and while the pointer is over it when
// the view is tracked (Rivulo's isTracked).
class FlatButton : public kit::Button {
    Q_OBJECT
public:
    explicit FlatButton(QWidget* parent = nullptr);
    explicit FlatButton(const QRect& frame, QWidget* parent = nullptr);
    ~FlatButton() override;

    // One element per click.
    rx::Observable<rx::Unit> tap() const { return controlEvent(); }

    const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    const QColor& highlightedBackgroundColor() const { return highlightedBackgroundColor_; }
    void setHighlightedBackgroundColor(const QColor& color);
    const QColor& imageColor() const { return imageColor_; }
    void setImageColor(const QColor& color);
    const QColor& highlightedImageColor() const { return highlightedImageColor_; }
    void setHighlightedImageColor(const QColor& color);
    const QColor& titleColor() const { return titleColor_; }
    void setTitleColor(const QColor& color);
    const QColor& highlightedTitleColor() const { return highlightedTitleColor_; }
    void setHighlightedTitleColor(const QColor& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The pointer entered (true) or left (false) a tracked button.
    virtual void hoverChanged(bool hovered);

private:
    bool isHighlighted() const;
    // The colours in use now: the highlighted ones while highlighted.
    QColor currentBackgroundColor() const;
    QColor currentImageColor() const;
    QColor currentTitleColor() const;

    bool hovered_ = false;
    QColor backgroundColor_ = Qt::transparent;
    QColor highlightedBackgroundColor_ = QColor(0, 0, 0, 20);
    QColor imageColor_ = QColor(0x29, 0x2e, 0x33);
    QColor highlightedImageColor_ = QColor(0x29, 0x2e, 0x33);
    QColor titleColor_ = QColor(0x29, 0x2e, 0x33);
    QColor highlightedTitleColor_ = QColor(0x29, 0x2e, 0x33);
    double cornerRadius_ = 6;
    rx::DisposeBag bag_;
};

} // namespace velora
