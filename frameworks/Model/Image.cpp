/*
 * Decodes pictures from JSON and turns size classes into their wire names and back through a
 * single table. Decoding goes through json::Reader, so a field that does not fit ends it with a
 * DecodingError naming the path. No partly filled image is ever returned.
 */
#include "Image.h"

#include "JsonReader.h"

namespace velora {

namespace {
constexpr EnumTexts<Image::Kind, 4> kKindTexts{{
    {Image::Kind::original, "original"},
    {Image::Kind::small, "small"},
    {Image::Kind::medium, "medium"},
    {Image::Kind::large, "large"},
}};
} // namespace

Image::Image(QString id, QMap<Kind, QUrl> urls, Palette palette, std::optional<QString> slug,
             std::optional<QString> source, std::optional<Author> author, QStringList tags,
             std::optional<bool> liked)
    : id_(std::move(id)), urls_(std::move(urls)), palette_(std::move(palette)), slug_(std::move(slug)),
      source_(std::move(source)), author_(std::move(author)), tags_(std::move(tags)), liked_(liked)
{
}

Image Image::like(std::optional<bool> liked) const
{
    // Works on a copy, so this image keeps its own mark; passing nullopt clears the mark in the
    // copy.
    Image copy = *this;
    copy.liked_ = liked;
    return copy;
}

Image Image::fromJson(const QJsonValue& json, const QString& path)
{
    const json::Reader reader(json, path);

    QMap<Kind, QUrl> urls;
    const QJsonObject urlObject = reader.object("urls");
    for (auto it = urlObject.begin(); it != urlObject.end(); ++it) {
        // The key comes from the document, so it is cut to 64 characters to keep the error message
        // short.
        const QString urlPath = reader.path("urls") + QLatin1Char('.') + it.key().left(64);
        const auto kind = imageKindFromString(it.key());
        // One unknown size class fails the whole image, while an empty "urls" object passes and
        // gives no URLs.
        if (!kind)
            json::fail(urlPath, QStringLiteral("unknown size class"));
        urls.insert(*kind, json::webUrl(it.value(), urlPath));
    }

    const json::Reader paletteReader(reader.required("palette"), reader.path("palette"));
    Palette palette{paletteReader.string("dominant"), paletteReader.string("bottom")};

    // The author may be absent or null, but one that is present needs both a name and a web page.
    auto author = reader.optional("author", [](const QJsonValue& value, const QString& at) {
        const json::Reader authorReader(value, at);
        return Author{authorReader.string("name"), authorReader.url("page")};
    });

    // Unlike the author, "tags" must be present, though the list may be empty.
    const auto tags = reader.array("tags", json::text);

    return Image(reader.identifier("id"), std::move(urls), std::move(palette), reader.optionalString("slug"),
                 reader.optionalString("source"), std::move(author), QStringList(tags.begin(), tags.end()),
                 reader.optionalBool("liked"));
}

QString toString(Image::Kind kind)
{
    return enumText(kKindTexts, kind);
}

std::optional<Image::Kind> imageKindFromString(const QString& text)
{
    return enumFromText(kKindTexts, text);
}

} // namespace velora
