/*
 * Describes one picture as a value: its id, its URLs by size class, its palette and some optional
 * details. There are no setters, so a changed mark comes as a new image from like(). Size classes
 * have text forms, which the free functions at the end convert.
 */
#pragma once

#include "Entity.h"

#include <QJsonValue>
#include <QMap>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace velora {

class Image : public Entity {
public:
    // The size classes a picture is offered in.
    enum class Kind { original, small, medium, large };

    // Colour texts such as "#1f2a3b".
    struct Palette {
        // Any text passes decoding here; whether it names a colour is not checked.
        QString dominant;
        QString bottom;
        bool operator==(const Palette&) const = default;
    };

    struct Author {
        QString name;
        QUrl page;
        bool operator==(const Author&) const = default;
    };

    Image(QString id, QMap<Kind, QUrl> urls, Palette palette, std::optional<QString> slug = std::nullopt,
          std::optional<QString> source = std::nullopt, std::optional<Author> author = std::nullopt,
          QStringList tags = {}, std::optional<bool> liked = std::nullopt);

    QString id() const override { return id_; }
    const QMap<Kind, QUrl>& urls() const { return urls_; }
    // The URL of one size class; empty when the catalogue does not offer it.
    QUrl url(Kind kind) const { return urls_.value(kind); }
    const Palette& palette() const { return palette_; }
    const std::optional<QString>& slug() const { return slug_; }
    const std::optional<QString>& source() const { return source_; }
    const std::optional<Author>& author() const { return author_; }
    const QStringList& tags() const { return tags_; }
    // Has three states: an unset mark is not the same as false.
    const std::optional<bool>& liked() const { return liked_; }

    Image like(std::optional<bool> liked) const;

    static Image fromJson(const QJsonValue& json, const QString& path = {});

    // The mark counts too, so an image and its like() copy are unequal when their marks differ.
    bool operator==(const Image&) const = default;

private:
    QString id_;
    QMap<Kind, QUrl> urls_;
    Palette palette_;
    std::optional<QString> slug_;
    std::optional<QString> source_;
    std::optional<Author> author_;
    QStringList tags_;
    std::optional<bool> liked_;
};

QString toString(Image::Kind kind);
// The match is exact and case-sensitive: "small" is found, "Small" gives nullopt.
std::optional<Image::Kind> imageKindFromString(const QString& text);

} // namespace velora
