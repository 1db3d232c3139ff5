#pragma once

#include "UI/Highlightable.h"
#include "UI/ImageView.h"

#include <QColor>

namespace velora {

// Paints its image's shape, scaled to fill the view with its aspect kept, in one colour that
// follows the row it sits in: the selected-menu-item text colour while highlighted, #303133
// otherwise, the secondary label colour while disabled. Without an image it paints nothing.
class HighlightableImageView : public ImageView, public Highlightable {
    Q_OBJECT
public:
    explicit HighlightableImageView(QWidget* parent = nullptr);

    bool isHighlighted() const override { return highlighted_; }
    void setHighlighted(bool highlighted) override;
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    // The colour the shape is painted in now.
    virtual QColor tint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool highlighted_ = false;
    bool enabled_ = true;
};

} // namespace velora
