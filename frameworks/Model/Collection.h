/*
 * Joins a collection's preview and its images in one value, with id, title and thumbnail read from
 * the preview rather than stored twice.
 */
#pragma once

#include "Entity.h"
#include "Image.h"
#include "PreviewSegment.h"

#include <vector>

namespace velora {

// A collection: its own preview and its images, in display order.
class Collection : public Entity {
public:
    Collection(PreviewSegment segment, std::vector<Image> images);

    QString id() const override { return segment_.id(); }
    const QString& title() const { return segment_.title(); }
    const std::optional<Image>& thumbnail() const { return segment_.thumbnail(); }
    qsizetype count() const { return qsizetype(images_.size()); }
    const PreviewSegment& segment() const { return segment_; }
    const std::vector<Image>& images() const { return images_; }

    static Collection fromJson(const QJsonValue& json, const QString& path = {});

    // Compares the preview and the images in order, so two collections with the same id can still
    // be unequal.
    bool operator==(const Collection&) const = default;

private:
    PreviewSegment segment_;
    std::vector<Image> images_;
};

} // namespace velora
