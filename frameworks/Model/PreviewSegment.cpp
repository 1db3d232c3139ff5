/*
 * Decodes a category or collection preview from JSON and turns its type into text and back, with
 * one table serving all three so that the spellings cannot drift apart.
 */
#include "PreviewSegment.h"

#include "JsonReader.h"

namespace velora {

namespace {
// The 2 is the number of rows; a new enumerator needs its own row and a larger count.
constexpr EnumTexts<SegmentType, 2> kTypeTexts{{
    {SegmentType::category, "category"},
    {SegmentType::collection, "collection"},
}};
} // namespace

QString toString(SegmentType type)
{
    return enumText(kTypeTexts, type);
}

std::optional<SegmentType> segmentTypeFromString(const QString& text)
{
    return enumFromText(kTypeTexts, text);
}

PreviewSegment::PreviewSegment(QString id, QString title, std::optional<QString> slug, SegmentType type,
                               std::optional<QString> subtitle, std::optional<Image> thumbnail)
    : id_(std::move(id)), title_(std::move(title)), slug_(std::move(slug)), type_(type),
      subtitle_(std::move(subtitle)), thumbnail_(std::move(thumbnail))
{
}

PreviewSegment PreviewSegment::fromJson(const QJsonValue& json, const QString& path)
{
    const json::Reader reader(json, path);
    // Argument evaluation order is unspecified, so with several bad fields the one reported may
    // vary.
    return PreviewSegment(reader.identifier("id"), reader.string("title"), reader.optionalString("slug"),
                          reader.enumeration("type", kTypeTexts), reader.optionalString("subtitle"),
                          reader.optional("thumbnail", &Image::fromJson));
}

} // namespace velora
