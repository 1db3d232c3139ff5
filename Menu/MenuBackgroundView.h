#pragma once

#include "kit/VisualEffectView.h"

#include <QPointer>

namespace velora {

// The panel's backdrop: a light fill with square top corners and bottom corners rounded by
// `cornerRadius`, a one-device-pixel line along the top in the tertiary label colour, and the
// content view filling it under that line.
class MenuBackgroundView : public kit::VisualEffectView {
    Q_OBJECT
public:
    explicit MenuBackgroundView(const QRect& frame = {}, QWidget* parent = nullptr);

    static constexpr double cornerRadius = 5.0;

    QWidget* contentView() const { return contentView_; }
    // Removes the previous content view from this view; the new one goes under the line.
    void setContentView(QWidget* view);
    QWidget* lineView() const { return lineView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layout();

    QWidget* lineView_;
    QPointer<QWidget> contentView_;
};

} // namespace velora
