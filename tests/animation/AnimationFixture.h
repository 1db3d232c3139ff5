#pragma once

#include "kit/LayoutConstraint.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"

#include <QObject>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace velora::test {

// Frames run on virtual time: a test moves the clock with at(ms), and frames fall on the
// 16 ms grid plus where animations begin and end.
class AnimationTest : public ::testing::Test {
protected:
    void at(int ms) { scheduler->advanceTo(std::chrono::milliseconds(ms)); }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
};

// The flags completions were called with, in order.
struct Completions {
    std::vector<bool> calls;
    auto handler()
    {
        return [this](bool finished) { calls.push_back(finished); };
    }
};

// Every constant a constraint takes, one per frame that changed it.
struct ConstantTrace {
    explicit ConstantTrace(kit::LayoutConstraint& constraint)
    {
        QObject::connect(&constraint, &kit::LayoutConstraint::changed, &constraint,
                         [this, &constraint] { values.push_back(constraint.constant()); });
    }
    std::vector<double> values;
};

} // namespace velora::test
