#pragma once

#include "UI/ShadowView.h"
#include "kit/LayoutConstraint.h"
#include "kit/ViewFrame.h"

#include <QPointer>

namespace velora {

// The floating frame of the Roll's settings panel: a shadow around a rounded, translucent
// backdrop, with the panel's view pinned inside. It places itself from its four constraints in
// its parent's coordinates: left and top always; with width and height active it shrinks to
// nothing at that corner, otherwise it takes the size of the panel's view.
class RollSettingsContainer final : public ShadowView, public kit::SelfLayout {
    Q_OBJECT
public:
    explicit RollSettingsContainer(QWidget* parent = nullptr);

    kit::LayoutConstraint& widthConstraint() { return *width_; }
    kit::LayoutConstraint& heightConstraint() { return *height_; }
    kit::LayoutConstraint& topConstraint() { return *top_; }
    kit::LayoutConstraint& leftConstraint() { return *left_; }

    // Pins the panel's view above the backdrop.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

protected:
    void layout() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    kit::LayoutConstraint* width_;
    kit::LayoutConstraint* height_;
    kit::LayoutConstraint* top_;
    kit::LayoutConstraint* left_;
    QPointer<QWidget> backdrop_;
    QPointer<QWidget> content_;
};

} // namespace velora
