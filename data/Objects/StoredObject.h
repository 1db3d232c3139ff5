#pragma once

#include "store/Object.h"
#include "store/Schema.h"

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace velora::stored {

// An unmanaged object of `cls` with every field at its default: texts empty, optional values
// absent, integers 0, flags false, dates now, lists empty, links absent.
store::Object withDefaults(const store::ClassSchema& cls);

// Links, lists and inverse links of a read object, as typed wrappers. A row that another
// thread deleted after this object was read counts as absent, so a conversion running beside
// a write never reads a deleted row.
template <class T>
std::optional<T> link(const store::Object& owner, const QString& name)
{
    const auto target = owner.link(name);
    if (!target || !target->isValid())
        return std::nullopt;
    return T(*target);
}

template <class T>
std::vector<T> valid(const std::vector<store::Object>& objects)
{
    std::vector<T> typed;
    typed.reserve(objects.size());
    for (const store::Object& object : objects)
        if (object.isValid())
            typed.emplace_back(object);
    return typed;
}

template <class T>
std::vector<T> list(const store::Object& owner, const QString& name)
{
    return valid<T>(owner.list(name));
}

template <class T>
std::vector<T> inverse(const store::Object& owner, const QString& name)
{
    return valid<T>(owner.inverse(name));
}

// The stored text of a URL, and back; a text that is no absolute URL gives none.
QString urlText(const QUrl& url);
std::optional<QUrl> parseUrl(const QString& text);

} // namespace velora::stored
