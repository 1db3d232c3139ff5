#pragma once

#include "Compendo/StartCompendo.h"
#include "Service/Service.h"

namespace velora::test {

// As at the program's start: the screens' layouts are known, and pages such as the tutorial
// reach the program's container. Without it a test passes only after another one did this.
inline void startLikeTheProgram()
{
    startCompendo();
    Service::shared();
}

} // namespace velora::test
