/*
 * Supplies the defaults and the URL text conversion that the row classes share. Their default
 * constructors pass their schema to withDefaults, so a field that an entity leaves out still has a
 * defined value.
 */
#include "data/Objects/StoredObject.h"

#include "foundation/Date.h"

namespace velora::stored {

store::Object withDefaults(const store::ClassSchema& cls)
{
    store::Object object(cls.name());
    // Read once, so that all dates of a new object are equal, such as a slot's createDate and
    // updateDate.
    const Date now = Date::now();
    for (const store::Property& property : cls.properties()) {
        switch (property.type) {
        case store::PropertyType::String:
            object.set(property.name, property.optional ? store::Value() : store::Value(QString()));
            break;
        case store::PropertyType::Integer: object.set(property.name, std::int64_t(0)); break;
        case store::PropertyType::Bool:
            object.set(property.name, property.optional ? store::Value() : store::Value(false));
            break;
        case store::PropertyType::Date: object.set(property.name, now); break;
        case store::PropertyType::Link: object.setLink(property.name, std::nullopt); break;
        case store::PropertyType::List: object.setList(property.name, {}); break;
        case store::PropertyType::Inverse: break;
        }
    }
    return object;
}

QString urlText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QUrl> parseUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // A text such as "pictures/a.png" has no scheme, counts as relative and gives none.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

} // namespace velora::stored
