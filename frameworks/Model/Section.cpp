/*
 * Decodes one explore row, with its nested thumbnail and preview segments, and converts its style
 * to and from text through the same table the decoder uses.
 */
#include "Section.h"

#include "JsonReader.h"

namespace velora {

namespace {
// Every Style enumerator has a row here; adding one means adding its text and raising the 4.
constexpr EnumTexts<Section::Style, 4> kStyleTexts{{
    {Section::Style::carousel, "carousel"},
    {Section::Style::circular, "circular"},
    {Section::Style::rectangular, "rectangular"},
    {Section::Style::grid, "grid"},
}};
} // namespace

Section::Section(QString id, Style style, std::optional<QString> title, std::optional<QString> subtitle,
                 std::optional<qint64> order, std::optional<Image> thumbnail, std::vector<PreviewSegment> segments)
    : id_(std::move(id)), style_(style), title_(std::move(title)), subtitle_(std::move(subtitle)), order_(order),
      thumbnail_(std::move(thumbnail)), segments_(std::move(segments))
{
}

Section Section::fromJson(const QJsonValue& json, const QString& path)
{
    const json::Reader reader(json, path);
    // The arguments must follow the constructor's order: title and subtitle have the same type, so
    // swapping them would still compile.
    return Section(reader.identifier("id"), reader.enumeration("style", kStyleTexts), reader.optionalString("title"),
                   reader.optionalString("subtitle"), reader.optionalInteger("order"),
                   reader.optional("thumbnail", &Image::fromJson), reader.array("segments", &PreviewSegment::fromJson));
}

QString toString(Section::Style style)
{
    return enumText(kStyleTexts, style);
}

std::optional<Section::Style> sectionStyleFromString(const QString& text)
{
    return enumFromText(kStyleTexts, text);
}

} // namespace velora
