#pragma once

#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace velora {

// The wire texts of an enumeration, one table per type, so both directions read the same list.
template <class E, std::size_t N>
using EnumTexts = std::array<std::pair<E, const char*>, N>;

template <class E, std::size_t N>
QString enumText(const EnumTexts<E, N>& texts, E value)
{
    for (const auto& [candidate, text] : texts)
        if (candidate == value)
            return QString::fromLatin1(text);
    return {};
}

template <class E, std::size_t N>
std::optional<E> enumFromText(const EnumTexts<E, N>& texts, const QString& text)
{
    for (const auto& [candidate, name] : texts)
        if (text == QLatin1String(name))
            return candidate;
    return std::nullopt;
}

} // namespace velora
