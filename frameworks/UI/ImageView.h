#pragma once

#include "kit/ImageView.h"

namespace velora {

// The kit's image view as the screens' nibs place it; its image is the outlet they fill.
class ImageView : public kit::ImageView {
    Q_OBJECT
public:
    using kit::ImageView::ImageView;
};

} // namespace velora
