/*
 * Carries the few fields that identify and present a category or collection, filled in through the
 * constructor or fromJson and afterwards read through accessors, with no setters.
 */
#pragma once

#include "Entity.h"
#include "Image.h"

#include <optional>

namespace velora {

enum class SegmentType { category, collection };

QString toString(SegmentType type);
std::optional<SegmentType> segmentTypeFromString(const QString& text);

// The preview of a category or a collection: what lists and cards show before it is opened.
class PreviewSegment : public Entity {
public:
    // Only the last two arguments may be left out; a missing slug has to be passed as
    // std::nullopt.
    PreviewSegment(QString id, QString title, std::optional<QString> slug, SegmentType type,
                   std::optional<QString> subtitle = std::nullopt, std::optional<Image> thumbnail = std::nullopt);

    QString id() const override { return id_; }
    const QString& title() const { return title_; }
    const std::optional<QString>& slug() const { return slug_; }
    SegmentType type() const { return type_; }
    const std::optional<QString>& subtitle() const { return subtitle_; }
    const std::optional<Image>& thumbnail() const { return thumbnail_; }

    static PreviewSegment fromJson(const QJsonValue& json, const QString& path = {});

    // Compares every field, so equal ids with different titles give unequal previews.
    bool operator==(const PreviewSegment&) const = default;

private:
    QString id_;
    QString title_;
    std::optional<QString> slug_;
    SegmentType type_;
    std::optional<QString> subtitle_;
    std::optional<Image> thumbnail_;
};

} // namespace velora
