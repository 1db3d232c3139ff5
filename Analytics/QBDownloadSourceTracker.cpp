/*
 * Works out which recorded download the installed program came from. It tries the strongest
 * evidence first: the program file's own origin, then a matching event identifier, and last a file
 * name in the download address. Each filter step yields the newest match or nothing, and nothing
 * passes control to the next step.
 */
#include "QBDownloadSourceTracker.h"

#include <QRegularExpression>
#include <algorithm>

namespace velora {

namespace {

// Field 3 of the quarantine attribute names the download event.
std::optional<QString> eventIdentifier(const QString& path)
{
    // Counting starts at 0, so field 3 needs at least four fields; a shorter attribute counts as
    // having no identifier.
    const auto fields = QBQuarantine::quarantineXATTRsForPath(path);
    if (!fields || fields->size() < 4)
        return std::nullopt;
    return fields->at(3);
}

} // namespace

QBDownloadSourceTracker::QBDownloadSourceTracker(std::shared_ptr<const QBQuarantine> quarantine, QString applicationPath)
    : quarantine_(std::move(quarantine)), applicationPath_(std::move(applicationPath))
{
}

std::shared_ptr<QBDownloadSourceTracker> QBDownloadSourceTracker::trackerWithQuarantine(
    std::shared_ptr<const QBQuarantine> quarantine)
{
    return std::make_shared<QBDownloadSourceTracker>(std::move(quarantine));
}

std::optional<QBQuarantineEntry> QBDownloadSourceTracker::installSourceEntry() const
{
    const auto identifier = eventIdentifier(applicationPath_);
    // Without a quarantine object the list is empty, and the return below keeps the later calls
    // from dereferencing null.
    const QList<QBQuarantineEntry> entries = quarantine_ ? quarantine_->entries() : QList<QBQuarantineEntry>();
    if (entries.isEmpty())
        return std::nullopt;
    // The program file's own origin is its download whatever the address names.
    if (quarantine_->isOriginOf(applicationPath_))
        return entries.first();
    if (identifier)
        if (auto entry = filterEvent(entries, eventIdentifierFilter(*identifier)))
            return entry;
    return filterEvent(entries, regexNameFilter());
}

QBDownloadSourceTracker::Filter QBDownloadSourceTracker::eventIdentifierFilter(const QString& identifier)
{
    return [identifier](const QBQuarantineEntry& entry) { return entry.eventIdentifier() == identifier; };
}

QBDownloadSourceTracker::Filter QBDownloadSourceTracker::regexNameFilter()
{
    return [](const QBQuarantineEntry& entry) {
        // The separator and the "2" are optional and the pattern is unanchored, so "Velora",
        // "velora-2" and "VELORA_2" match anywhere in the address.
        static const QRegularExpression name(QStringLiteral("velora[-_\\ ]?[2]?"),
                                             QRegularExpression::CaseInsensitiveOption);
        return entry.dataURLString() && name.match(*entry.dataURLString()).hasMatch();
    };
}

std::optional<QBQuarantineEntry> QBDownloadSourceTracker::filterEvent(QList<QBQuarantineEntry> entries,
                                                                      const Filter& filter)
{
    // The list is a copy, so removing entries leaves the caller's list whole for the next filter.
    entries.removeIf([&](const QBQuarantineEntry& entry) { return !filter(entry); });
    if (entries.isEmpty())
        return std::nullopt;
    // Newest first; equal timestamps keep their list order. Of 10, 30 and 30, the earlier-listed
    // 30 wins.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.timestamp() > b.timestamp(); });
    return entries.first();
}

} // namespace velora
