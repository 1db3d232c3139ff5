#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace velora {

// Who made an image, where it comes from and its tags, as the meta-information panel shows them.
class ImageMetaInfoViewModel {
public:
    struct Author {
        std::optional<QString> name;
        std::optional<QUrl> url;
    };

    struct Source {
        std::optional<QString> title;
        std::optional<QUrl> url;

        // None for no text, a text that is not a URL, or a link that is neither web address nor
        // bare domain: only http and https pages leave the program.
        static std::optional<Source> make(const std::optional<QString>& source);
    };

    // Stock-photo sites whose sources are stored as a bare domain.
    struct Domains {
        static inline const QString unsplash = QStringLiteral("unsplash.com");
        static inline const QString pexels = QStringLiteral("pexels.com");
        static inline const QString pixabay = QStringLiteral("pixabay.com");
    };

    ImageMetaInfoViewModel(std::optional<Author> author, std::optional<Source> source, QStringList tags)
        : authorComponent_(std::move(author)), sourceComponent_(std::move(source)), tagsComponent_(std::move(tags))
    {
    }

    const std::optional<Author>& authorComponent() const { return authorComponent_; }
    const std::optional<Source>& sourceComponent() const { return sourceComponent_; }
    const QStringList& tagsComponent() const { return tagsComponent_; }

private:
    std::optional<Author> authorComponent_;
    std::optional<Source> sourceComponent_;
    QStringList tagsComponent_;
};

} // namespace velora
