#pragma once

#include "Rate/UI/RaterProtocol.h"

namespace velora {

// The rater the program ships with: it never asks.
class MockRater final : public RaterProtocol {
public:
    bool canBeRated() const override { return false; }
    void rateOnMAS() override {}
    void promptIfAllCriteriaMet() override {}
};

} // namespace velora
