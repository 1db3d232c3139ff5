#pragma once

#include <QString>

namespace velora {

// Code paths that must never run end here: the message goes to stderr, then the process aborts.
[[noreturn]] void fatal(const QString& message);

} // namespace velora
