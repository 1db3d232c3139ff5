#pragma once

#include "Entity.h"
#include "PreviewSegment.h"

#include <vector>

namespace velora {

// A category: its own preview and the previews of its collections, in display order.
class Category : public Entity {
public:
    Category(PreviewSegment segment, std::vector<PreviewSegment> collections);

    QString id() const override { return segment_.id(); }
    const QString& title() const { return segment_.title(); }
    const std::optional<Image>& thumbnail() const { return segment_.thumbnail(); }
    const PreviewSegment& segment() const { return segment_; }
    const std::vector<PreviewSegment>& collections() const { return collections_; }

    static Category fromJson(const QJsonValue& json, const QString& path = {});

    bool operator==(const Category&) const = default;

private:
    PreviewSegment segment_;
    std::vector<PreviewSegment> collections_;
};

} // namespace velora
