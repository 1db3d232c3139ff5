/*
 * Joins the sleep streams of several sources into one shared stream without repeats, which ends
 * when the destructor fires a subject. The default sources listen on the system bus and the
 * session bus.
 */
#include "SleepMonitor.h"

#include "foundation/SessionBus.h"
#include "player/DBusSleepSource.h"

#include <QDBusConnection>

namespace velora {

namespace {

rx::Observable<bool> merged(const std::vector<std::shared_ptr<SleepEventSource>>& sources)
{
    std::vector<rx::Observable<bool>> streams;
    streams.reserve(sources.size());
    for (const auto& source : sources)
        streams.push_back(source->sleeps());
    // Reports of true, true, false, false from two sources leave here unchanged; the filter in the
    // constructor passes on true, false.
    return rx::merge(std::move(streams));
}

} // namespace

SleepMonitor::SleepMonitor()
    : SleepMonitor({DBusSleepSource::systemSleep(QDBusConnection::systemBus()),
                    DBusSleepSource::displayPower(sessionBus()),
                    DBusSleepSource::screenSaver(sessionBus())})
{
}

// Screens going dark while the computer already sleeps tell nothing new, hence the filter.
SleepMonitor::SleepMonitor(const std::vector<std::shared_ptr<SleepEventSource>>& sources)
    : isSleep_(merged(sources).distinctUntilChanged().takeUntil(deallocated_.asObservable()).share())
{
}

SleepMonitor::~SleepMonitor()
{
    deallocated_.onNext(rx::Unit{});
}

} // namespace velora
