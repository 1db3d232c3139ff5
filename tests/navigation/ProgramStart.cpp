#include "Compendo/StartCompendo.h"
#include "Service/Service.h"

#include <gtest/gtest.h>

namespace {

// As at the program's start: the screens' layouts are known, and pages such as the tutorial
// reach the program's container, whichever test runs first or alone.
class ProgramStart final : public ::testing::Environment {
public:
    void SetUp() override
    {
        velora::startCompendo();
        velora::Service::shared();
    }
};

const auto* const programStart = ::testing::AddGlobalTestEnvironment(new ProgramStart);

} // namespace
