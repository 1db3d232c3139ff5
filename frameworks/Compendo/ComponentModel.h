#pragma once

#include "Fotrel/ManagedImageRequest.h"
#include "Model/Image.h"

#include <QColor>
#include <QString>
#include <memory>
#include <optional>

namespace velora {

class Fotrel;

// What a card, cell or header shows: a title, an optional subtitle, a picture to be loaded
// through the manager, and the colours that go with it. A plain value, safe to make and copy on
// any thread.
class ComponentModel {
public:
    // A catalogue picture at full size; its palette gives the colours (malformed text gives none).
    ComponentModel(QString title, std::optional<QString> subtitle, std::optional<Image> image,
                   std::shared_ptr<const Fotrel> manager);
    // A picture the application carries, by name, with given colours.
    ComponentModel(QString title, std::optional<QString> subtitle, const QString& imageNamed,
                   std::optional<QColor> dominantColor, std::optional<QColor> bottomColor,
                   std::shared_ptr<const Fotrel> manager);

    const QString& title() const { return title_; }
    const std::optional<QString>& subtitle() const { return subtitle_; }
    // None without a picture or without a manager.
    const std::optional<ManagedImageRequest>& imageRequest() const { return imageRequest_; }
    // The picture's main colour; clear when there is none.
    QColor dominantColor() const { return dominantColor_.value_or(QColor(Qt::transparent)); }
    // Text and tint colour of titles and headers drawn over the model's picture: one that reads
    // (4.5:1 at least) against the picture's main colour, or the default dark text over the light
    // window where the picture brings no colours (its thumbnail is optional).
    QColor textColor() const;
    // The same for titles drawn over a plain `background`.
    QColor textColor(const QColor& background) const;
    // Background of headers and cards.
    const std::optional<QColor>& bottomColor() const { return bottomColor_; }
    const std::shared_ptr<const Fotrel>& manager() const { return manager_; }

    // Every field equal, the same manager.
    bool operator==(const ComponentModel& other) const;

private:
    QString title_;
    std::optional<QString> subtitle_;
    std::optional<ManagedImageRequest> imageRequest_;
    std::optional<QColor> dominantColor_;
    std::optional<QColor> bottomColor_;
    std::shared_ptr<const Fotrel> manager_;
};

} // namespace velora
