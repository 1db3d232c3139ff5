#pragma once

#include "UI/AppearanceProtocol.h"

namespace velora {

// Stand-in: see AppearanceProtocol.
class Appearance final : public AppearanceProtocol {
public:
    rx::BehaviorRelay<QString> backImage() const override { return backImage_; }
    rx::BehaviorRelay<bool> backVisibility() const override { return backVisibility_; }

private:
    rx::BehaviorRelay<QString> backImage_{QStringLiteral("Back")};
    rx::BehaviorRelay<bool> backVisibility_{false};
};

} // namespace velora
