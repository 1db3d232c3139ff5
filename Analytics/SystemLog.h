#pragma once

#include <QString>
#include <functional>

namespace velora {

// One line to the system log (syslog), for the download-source reader's diagnostics.
void systemLog(const QString& line);

using SystemLogSink = std::function<void(const QString&)>;

// Replaces where system-log lines go (tests capture them); returns the previous sink.
// An empty sink restores syslog.
SystemLogSink setSystemLogSink(SystemLogSink sink);

} // namespace velora
