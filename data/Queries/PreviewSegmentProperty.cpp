/*
 * Pairs a stored property name with its new value, one factory per field, for a partial update to
 * read through pair().
 */
#include "data/Queries/PreviewSegmentProperty.h"

namespace velora {

namespace {

// An empty optional turns into an explicit Null, so the pair still names the field instead of
// leaving it out.
template <class T>
store::Value valueOrNull(const std::optional<T>& value)
{
    return value ? store::Value(*value) : store::Value(store::Null{});
}

} // namespace

PreviewSegmentProperty PreviewSegmentProperty::id(const QString& id)
{
    return PreviewSegmentProperty({QStringLiteral("id"), id});
}

PreviewSegmentProperty PreviewSegmentProperty::title(const QString& title)
{
    return PreviewSegmentProperty({QStringLiteral("title"), title});
}

PreviewSegmentProperty PreviewSegmentProperty::subtitle(const std::optional<QString>& subtitle)
{
    return PreviewSegmentProperty({QStringLiteral("subtitle"), valueOrNull(subtitle)});
}

PreviewSegmentProperty PreviewSegmentProperty::type(SegmentType type)
{
    // Uses the same toString as RealmSegment, whose entity() parses the text back.
    return PreviewSegmentProperty({QStringLiteral("type"), toString(type)});
}

PreviewSegmentProperty PreviewSegmentProperty::favorited(std::optional<bool> favorited)
{
    return PreviewSegmentProperty({QStringLiteral("favorited"), valueOrNull(favorited)});
}

} // namespace velora
