#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace velora::kit {

// A backdrop for menus, popovers and sidebars. X11 cannot blur what lies behind a window, so a
// translucent fill of the material's colour takes the blur's place. A mask image cuts the fill
// to its shape.
class VisualEffectView : public QWidget {
    Q_OBJECT
public:
    enum class Material { AppearanceBased, Light, Dark, Titlebar, Selection, Menu, Popover, Sidebar, HudWindow, ToolTip };
    enum class BlendingMode { BehindWindow, WithinWindow };
    enum class State { FollowsWindowActiveState, Active, Inactive };

    explicit VisualEffectView(QWidget* parent = nullptr);

    Material material() const { return material_; }
    void setMaterial(Material material);
    BlendingMode blendingMode() const { return blending_; }
    void setBlendingMode(BlendingMode mode);
    State state() const { return state_; }
    void setState(State state);
    QIcon maskImage() const { return mask_; }
    void setMaskImage(const QIcon& mask);

    // The fill drawn for the material.
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Material material_ = Material::AppearanceBased;
    BlendingMode blending_ = BlendingMode::BehindWindow;
    State state_ = State::FollowsWindowActiveState;
    QIcon mask_;
};

} // namespace velora::kit
