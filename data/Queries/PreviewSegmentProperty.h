#pragma once

#include "data/Queries/PropertyProtocol.h"

#include "Model/PreviewSegment.h"

#include <optional>

namespace velora {

// The fields of a stored preview segment that a partial update can set.
class PreviewSegmentProperty final : public PropertyProtocol {
public:
    static PreviewSegmentProperty id(const QString& id);
    static PreviewSegmentProperty title(const QString& title);
    static PreviewSegmentProperty subtitle(const std::optional<QString>& subtitle);
    static PreviewSegmentProperty type(SegmentType type);
    static PreviewSegmentProperty favorited(std::optional<bool> favorited);

    PropertyPair pair() const override { return pair_; }

private:
    explicit PreviewSegmentProperty(PropertyPair pair) : pair_(std::move(pair)) {}
    PropertyPair pair_;
};

} // namespace velora
