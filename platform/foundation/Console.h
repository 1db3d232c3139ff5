#pragma once

#include <QString>
#include <functional>

namespace velora {

// The one way diagnostics reach the console: a single line, no levels, no log file.
void console(const QString& line);

using ConsoleSink = std::function<void(const QString&)>;

// Replaces where console lines go (tests capture them); returns the previous sink.
// An empty sink restores standard error.
ConsoleSink setConsoleSink(ConsoleSink sink);

} // namespace velora
