#pragma once

#include "Menu/HighlightableImageView.h"

namespace velora {

// A placeholder's shape, always in the secondary label colour.
class PlaceholderImageView : public HighlightableImageView {
    Q_OBJECT
public:
    using HighlightableImageView::HighlightableImageView;

    QColor tint() const override;
};

} // namespace velora
