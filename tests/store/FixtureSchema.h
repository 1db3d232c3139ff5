/*
 * Supplies the small album and photo schema shared by the store tests, with builders for its
 * objects and helpers that reduce results to their ids. Builders nest: photos go into an album,
 * and adding the album to a store brings them along. Comparing id lists checks both content and
 * order.
 */
#pragma once

#include "store/Object.h"
#include "store/Results.h"
#include "store/Schema.h"

#include <QStringList>

namespace velora::store::test {

// Two classes: an album links a cover photo and lists photos; a photo sees its albums.
inline Schema fixtureSchema()
{
    // The inverse follows the photos list alone, so a photo used just as a cover does not see that
    // album.
    return Schema({
        ClassSchema(QStringLiteral("Album"), QStringLiteral("id"))
            .string(QStringLiteral("id"))
            .string(QStringLiteral("title"))
            .optionalString(QStringLiteral("note"))
            .integer(QStringLiteral("rank"))
            .link(QStringLiteral("cover"), QStringLiteral("Photo"))
            .list(QStringLiteral("photos"), QStringLiteral("Photo")),
        ClassSchema(QStringLiteral("Photo"), QStringLiteral("id"))
            .string(QStringLiteral("id"))
            .string(QStringLiteral("caption"))
            .optionalBoolean(QStringLiteral("liked"))
            .boolean(QStringLiteral("hidden"))
            .date(QStringLiteral("taken"))
            .inverse(QStringLiteral("albums"), QStringLiteral("Album"), QStringLiteral("photos"))
            .indexed(QStringLiteral("taken")),
    });
}

inline Object photo(const QString& id, const QString& caption = {}, std::optional<bool> liked = std::nullopt)
{
    Object object(QStringLiteral("Photo"));
    // A fixed date keeps rewrites of the same photo identical; unset, it would take the write's time.
    object.set(QStringLiteral("id"), id).set(QStringLiteral("caption"), caption).set(QStringLiteral("taken"), Date::fromMicroseconds(1'600'000'000'000'000));
    // Without a value the property is not set at all, which differs from setting it to false.
    if (liked)
        object.set(QStringLiteral("liked"), *liked);
    return object;
}

inline Object album(const QString& id, const QString& title, std::vector<Object> photos = {}, std::optional<Object> cover = std::nullopt)
{
    Object object(QStringLiteral("Album"));
    // The list and the cover are set even when left at their defaults, so to rewrite an album
    // unchanged a caller must pass them again. The rank is not set here; callers chain it on.
    object.set(QStringLiteral("id"), id).set(QStringLiteral("title"), title).setList(QStringLiteral("photos"), std::move(photos)).setLink(QStringLiteral("cover"), cover);
    return object;
}

inline QStringList ids(const Results& results)
{
    QStringList list;
    for (qsizetype i = 0; i < results.size(); ++i)
        list << results.at(i).string(QStringLiteral("id"));
    return list;
}

inline QStringList ids(const std::vector<Object>& objects)
{
    QStringList list;
    for (const auto& object : objects)
        list << object.string(QStringLiteral("id"));
    return list;
}

} // namespace velora::store::test
