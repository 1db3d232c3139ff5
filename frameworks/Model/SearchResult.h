#pragma once

#include "PreviewSegment.h"

#include <vector>

namespace velora {

// The answer to a catalogue search: the previews found, in display order.
class SearchResult {
public:
    explicit SearchResult(std::vector<PreviewSegment> segments) : segments_(std::move(segments)) {}

    const std::vector<PreviewSegment>& segments() const { return segments_; }

    static SearchResult fromJson(const QJsonValue& json, const QString& path = {});

    bool operator==(const SearchResult&) const = default;

private:
    std::vector<PreviewSegment> segments_;
};

} // namespace velora
