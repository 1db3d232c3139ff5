/*
 * Adds a creation and an update date to a preview, whose id it shares.
 */
#pragma once

#include "PreviewSegment.h"
#include "foundation/Date.h"

namespace velora {

// What the Roll keeps of a collection it plays from.
class PackageSegment {
public:
    // Each default calls Date::now() separately, so the two dates of a new segment can differ
    // slightly.
    explicit PackageSegment(PreviewSegment preview, Date createDate = Date::now(), Date updateDate = Date::now())
        : preview_(std::move(preview)), createDate_(createDate), updateDate_(updateDate)
    {
    }

    QString id() const { return preview_.id(); }
    const PreviewSegment& preview() const { return preview_; }
    Date createDate() const { return createDate_; }
    Date updateDate() const { return updateDate_; }

    bool operator==(const PackageSegment&) const = default;

private:
    PreviewSegment preview_;
    Date createDate_;
    Date updateDate_;
};

} // namespace velora
