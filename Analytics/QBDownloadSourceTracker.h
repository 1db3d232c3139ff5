#pragma once

#include "Analytics/QBQuarantine.h"

#include <functional>
#include <memory>
#include <optional>

namespace velora {

// Finds the record of the download that brought the program onto the machine: the origin
// attribute of the program file itself when that is what the reader reads; else the one named
// by the event identifier in the program file's quarantine attribute, else one whose URL names
// the product; the newest such record.
class QBDownloadSourceTracker {
public:
    // `applicationPath` is the file whose quarantine attribute names the download.
    explicit QBDownloadSourceTracker(std::shared_ptr<const QBQuarantine> quarantine,
                                     QString applicationPath = QBQuarantine::applicationPath());
    static std::shared_ptr<QBDownloadSourceTracker> trackerWithQuarantine(std::shared_ptr<const QBQuarantine> quarantine);

    const std::shared_ptr<const QBQuarantine>& quarantine() const { return quarantine_; }

    std::optional<QBQuarantineEntry> installSourceEntry() const;

private:
    using Filter = std::function<bool(const QBQuarantineEntry&)>;
    static Filter eventIdentifierFilter(const QString& identifier);
    static Filter regexNameFilter();
    // The newest entry that passes; equally old entries keep their store order.
    static std::optional<QBQuarantineEntry> filterEvent(QList<QBQuarantineEntry> entries, const Filter& filter);

    std::shared_ptr<const QBQuarantine> quarantine_;
    QString applicationPath_;
};

} // namespace velora
