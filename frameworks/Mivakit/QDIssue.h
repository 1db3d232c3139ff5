#pragma once

#include "foundation/Date.h"

namespace velora {

// A failure of an earlier run: the signal that ended it, and when.
struct QDIssue {
    int signal = 0;
    Date date;
};

} // namespace velora
