/*
 * Converts a catalogue image to a group of stored objects and back. The constructor writes the
 * plain fields and links the palette, the details and one source object per picture size; entity()
 * follows the same links and puts the parts together again. Optional parts are written only when
 * present, and on reading a missing or unreadable part costs that part and not the whole image.
 * The collections that hold the image are reached through an inverse, which the constructor does
 * not write.
 */
#include "data/Objects/RealmImage.h"

#include "data/Objects/RealmCollection.h"
#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmImage::schema()
{
    // The inverse names the other class and its property as text, so both must match
    // RealmCollection's class name and its images list.
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey())
                                              .string(QStringLiteral("id"))
                                              .optionalString(QStringLiteral("slug"))
                                              .link(QStringLiteral("palette"), RealmImagePalette::className())
                                              .link(QStringLiteral("details"), RealmImageDetails::className())
                                              .optionalBoolean(QStringLiteral("liked"))
                                              .list(QStringLiteral("sources"), RealmImageSource::className())
                                              .inverse(QStringLiteral("collections"), QStringLiteral("RealmCollection"), QStringLiteral("images"));
    return cls;
}

RealmImage::RealmImage() : store::Object(stored::withDefaults(schema())) {}

RealmImage::RealmImage(const Image& entity) : RealmImage()
{
    set(QStringLiteral("id"), entity.id());
    // An absent slug or liked state is not written, so the field keeps the value that the default
    // constructor gave it.
    if (entity.slug())
        set(QStringLiteral("slug"), *entity.slug());
    if (const auto details = RealmImageDetails::from(entity))
        setLink(QStringLiteral("details"), *details);
    setLink(QStringLiteral("palette"), RealmImagePalette(entity.palette()));
    if (entity.liked())
        set(QStringLiteral("liked"), *entity.liked());
    // The size class is stored as text, and entity() turns it back with imageKindFromString(), so
    // the two conversions have to agree.
    for (auto it = entity.urls().cbegin(); it != entity.urls().cend(); ++it)
        append(QStringLiteral("sources"), RealmImageSource(toString(it.key()), stored::urlText(it.value())));
}

std::optional<RealmImagePalette> RealmImage::palette() const
{
    return stored::link<RealmImagePalette>(*this, QStringLiteral("palette"));
}

std::optional<RealmImageDetails> RealmImage::details() const
{
    return stored::link<RealmImageDetails>(*this, QStringLiteral("details"));
}

std::vector<RealmImageSource> RealmImage::sources() const
{
    return stored::list<RealmImageSource>(*this, QStringLiteral("sources"));
}

std::vector<RealmCollection> RealmImage::collections() const
{
    return stored::inverse<RealmCollection>(*this, QStringLiteral("collections"));
}

Image RealmImage::entity() const
{
    // A damaged row (no palette, a size class or URL that does not parse) still gives an image:
    // the missing palette reads as empty colours and unreadable sizes are left out.
    const auto storedDetails = details();
    QStringList tags;
    std::optional<QString> source;
    std::optional<Image::Author> author;
    if (storedDetails) {
        for (const RealmImageTag& tag : storedDetails->tags())
            tags << tag.text();
        source = storedDetails->source();
        if (const auto storedAuthor = storedDetails->author()) {
            // The author is kept or dropped as a whole: when the page does not parse, the name
            // goes too.
            if (const auto page = stored::parseUrl(storedAuthor->page()))
                author = Image::Author{storedAuthor->name(), *page};
        }
    }
    QMap<Image::Kind, QUrl> urls;
    for (const RealmImageSource& entry : sources()) {
        const auto kind = imageKindFromString(entry.kind());
        const auto url = stored::parseUrl(entry.path());
        // Two entries of the same size class leave one, the later in the list, since insert()
        // replaces the earlier value.
        if (kind && url)
            urls.insert(*kind, *url);
    }
    const auto storedPalette = palette();
    const Image::Palette colours = storedPalette ? Image::Palette{storedPalette->dominant(), storedPalette->bottom()} : Image::Palette{};
    return Image(id(), std::move(urls), colours, slug(), std::move(source), std::move(author), std::move(tags), liked());
}

} // namespace velora
