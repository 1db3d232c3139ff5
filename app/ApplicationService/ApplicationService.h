#pragma once

#include "kit/ApplicationDelegate.h"

namespace velora {

// A service the application delegate keeps for the life of the process and forwards its
// callbacks to; a service overrides only the callbacks it answers.
class ApplicationService : public kit::ApplicationDelegate {
};

} // namespace velora
