/*
 * Sends each line to a replaceable sink, or to syslog when none is set, with one mutex guarding
 * both use and replacement.
 */
#include "SystemLog.h"

#include <mutex>
#include <syslog.h>

namespace velora {

namespace {
std::mutex sinkMutex;
SystemLogSink& sink()
{
    static SystemLogSink instance;
    return instance;
}
} // namespace

void systemLog(const QString& line)
{
    const std::lock_guard lock(sinkMutex);
    // The sink runs with the mutex held, so it must not call back into these functions.
    if (sink())
        sink()(line);
    else
        syslog(LOG_USER | LOG_ERR, "%s", line.toUtf8().constData());
}

SystemLogSink setSystemLogSink(SystemLogSink replacement)
{
    const std::lock_guard lock(sinkMutex);
    return std::exchange(sink(), std::move(replacement));
}

} // namespace velora
