#pragma once

#include "Rate/UI/RaterProtocol.h"

namespace velora::test {

// Counts the prompts asked for.
class FakeRater final : public RaterProtocol {
public:
    int prompts = 0;

    bool canBeRated() const override { return false; }
    void rateOnMAS() override {}
    void promptIfAllCriteriaMet() override { ++prompts; }
};

} // namespace velora::test
