/*
 * Sends one tracker event per id of a change, with the value telling a like from its removal.
 */
#include "LikeReport.h"

#include "Analytics/TrackerServiceProtocol.h"

namespace velora {

void reportLikes(const ChangeSet& change, TrackerServiceProtocol& tracker, const std::optional<QString>& clnId)
{
    // Without `clnId` the id itself fills the collection's place and the image's stays empty.
    const auto report = [&](const QString& id, bool value) {
        if (clnId)
            tracker.send(TrackerService::Like{TrackerService::Source::libraryScreen, *clnId, id, value});
        else
            tracker.send(TrackerService::Like{TrackerService::Source::libraryScreen, id, std::nullopt, value});
    };
    for (const auto& id : change.inserts)
        report(id, true);
    for (const auto& id : change.removals)
        report(id, false);
}

} // namespace velora
