/*
 * Hands each line to the installed sink, or to standard error while the sink is empty; one mutex
 * covers both replacing the sink and calling it.
 */
#include "Console.h"

#include <cstdio>
#include <mutex>

namespace velora {

namespace {
std::mutex& consoleMutex()
{
    static std::mutex m;
    return m;
}
ConsoleSink& consoleSink()
{
    static ConsoleSink sink;
    return sink;
}
} // namespace

void console(const QString& line)
{
    std::lock_guard lock(consoleMutex());
    if (auto& sink = consoleSink()) {
        // The sink runs with the lock held, so it must not call console or setConsoleSink itself.
        sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

ConsoleSink setConsoleSink(ConsoleSink sink)
{
    std::lock_guard lock(consoleMutex());
    return std::exchange(consoleSink(), std::move(sink));
}

} // namespace velora
