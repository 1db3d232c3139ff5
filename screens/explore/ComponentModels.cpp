/*
 * Reduces four kinds of catalogue entity to one display value of title, optional subtitle and
 * thumbnail, handing the image manager along by move.
 */
#include "ComponentModels.h"

#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/PreviewSegment.h"
#include "Model/Section.h"

namespace velora {

ComponentModel componentModel(const Section& section, std::shared_ptr<const Fotrel> manager)
{
    // Only a section can bring a subtitle, and only its title is optional; value_or turns an
    // absent title into an empty string.
    return ComponentModel(section.title().value_or(QString()), section.subtitle(), section.thumbnail(), std::move(manager));
}

ComponentModel componentModel(const PreviewSegment& segment, std::shared_ptr<const Fotrel> manager)
{
    // An empty optional, unlike an empty string, says that there is no subtitle at all.
    return ComponentModel(segment.title(), std::nullopt, segment.thumbnail(), std::move(manager));
}

ComponentModel componentModel(const Category& category, std::shared_ptr<const Fotrel> manager)
{
    return ComponentModel(category.title(), std::nullopt, category.thumbnail(), std::move(manager));
}

ComponentModel componentModel(const Collection& collection, std::shared_ptr<const Fotrel> manager)
{
    return ComponentModel(collection.title(), std::nullopt, collection.thumbnail(), std::move(manager));
}

} // namespace velora
