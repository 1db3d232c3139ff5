#pragma once

#include "rx/BehaviorRelay.h"

#include <QString>

namespace velora {

// Stand-in: the main window's back button as two values; the common-views issue brings its
// image type and bindings.
class AppearanceProtocol {
public:
    virtual ~AppearanceProtocol() = default;
    // The image's name.
    virtual rx::BehaviorRelay<QString> backImage() const = 0;
    virtual rx::BehaviorRelay<bool> backVisibility() const = 0;
};

} // namespace velora
