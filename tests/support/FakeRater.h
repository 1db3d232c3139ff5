#pragma once

#include "Rate/UI/RaterProtocol.h"

namespace velora::test {

// Counts the prompts asked for.
class FakeRater final : public RaterProtocol {
public:
    bool canBeRated() const override { return true; }
    void rateOnMAS() override {}
    void promptIfAllCriteriaMet() override { ++prompts; }

    int prompts = 0;
};

} // namespace velora::test
