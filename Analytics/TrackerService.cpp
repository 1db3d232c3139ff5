/*
 * Translates the analytics enumerations to and from their texts, and rotation modes to numeric
 * codes. Each wrapper class looks itself up in its own table in both directions. Source can also
 * travel inside a command's metadata map, written by meta() and read back by fromMeta().
 */
#include "TrackerService.h"

#include "Model/EnumText.h"

namespace velora {

namespace {

using Source = TrackerService::Source;
using Item = TrackerService::Item;
using AboutWindowAction = TrackerService::AboutWindowAction;

// Texts need not echo the case names: libraryScreen reads "Favorites". They also serve as
// metadata, so after a text changes, maps holding the old one no longer name a source.
constexpr EnumTexts<Source::Case, 11> kSources{{
    {Source::auto_, "Auto"},
    {Source::mainApp, "App"},
    {Source::menuBar, "Menu Bar"},
    {Source::menuApp, "Menu App"},
    {Source::rollScreen, "Roll"},
    {Source::libraryScreen, "Favorites"},
    {Source::exploreScreen, "Explore"},
    {Source::collectionScreen, "Collection"},
    {Source::categoryScreen, "Category"},
    {Source::preview, "Preview"},
    {Source::onboardingScreen, "Onboarding"},
}};

// Texts are unique only within a table: "Roll" means queue here but rollScreen among the sources.
constexpr EnumTexts<Item::Case, 6> kItems{{
    {Item::library, "Favorites"},
    {Item::explore, "Explore"},
    {Item::queue, "Roll"},
    {Item::account, "User Account"},
    {Item::image, "Image"},
    {Item::collection, "Collection"},
}};

constexpr EnumTexts<AboutWindowAction::Case, 3> kAboutWindowActions{{
    {AboutWindowAction::openWindow, "Opened"},
    {AboutWindowAction::clickOxlune, "Oxlune"},
    {AboutWindowAction::clickVelora, "Velora"},
}};

const QString kSourceKey = QStringLiteral("source");

} // namespace

QString Source::rawValue() const { return enumText(kSources, value_); }

std::optional<Source> Source::fromRawValue(const QString& rawValue)
{
    if (const auto value = enumFromText(kSources, rawValue))
        return Source(*value);
    return std::nullopt;
}

QVariantMap Source::meta() const { return {{kSourceKey, rawValue()}}; }

std::optional<Source> Source::fromMeta(const QVariantMap& meta)
{
    const auto found = meta.constFind(kSourceKey);
    // The type is checked before toString(), which would otherwise turn a number into text and
    // look that up.
    if (found == meta.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return fromRawValue(found->toString());
}

QString Item::rawValue() const { return enumText(kItems, value_); }

std::optional<Item> Item::fromRawValue(const QString& rawValue)
{
    if (const auto value = enumFromText(kItems, rawValue))
        return Item(*value);
    return std::nullopt;
}

QString AboutWindowAction::rawValue() const { return enumText(kAboutWindowActions, value_); }

std::optional<AboutWindowAction> AboutWindowAction::fromRawValue(const QString& rawValue)
{
    if (const auto value = enumFromText(kAboutWindowActions, rawValue))
        return AboutWindowAction(*value);
    return std::nullopt;
}

int analyticsValue(RotateMode mode)
{
    // plain() replaces a forced mode by the one it stands in for, so forced few-at-a-time gives 2.
    // With no default label, compilers can warn when a new mode is not handled.
    switch (mode.plain().value()) {
    case RotateMode::Case::same:
        return 1;
    case RotateMode::Case::fewAtTime:
        return 2;
    case RotateMode::Case::oneAtTime:
    case RotateMode::Case::forced: // a plain mode is never forced
        return 3;
    }
    // Reached only by a value outside the enumeration.
    return 3;
}

} // namespace velora
