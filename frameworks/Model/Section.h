/*
 * Holds one explore row: its style, optional heading texts, order and picture, and the preview
 * segments it lists. The segments are owned by value, so copying a section copies the whole list.
 * There are no setters; a changed row is built anew through the constructor.
 */
#pragma once

#include "Entity.h"
#include "Image.h"
#include "PreviewSegment.h"

#include <optional>
#include <vector>

namespace velora {

// One row of the explore screen.
class Section : public Entity {
public:
    enum class Style { carousel, circular, rectangular, grid };

    Section(QString id, Style style, std::optional<QString> title, std::optional<QString> subtitle,
            std::optional<qint64> order, std::optional<Image> thumbnail, std::vector<PreviewSegment> segments);

    QString id() const override { return id_; }
    Style style() const { return style_; }
    const std::optional<QString>& title() const { return title_; }
    const std::optional<QString>& subtitle() const { return subtitle_; }
    // Only carried here: the class does not sort by it, and a row may have none.
    const std::optional<qint64>& order() const { return order_; }
    const std::optional<Image>& thumbnail() const { return thumbnail_; }
    const std::vector<PreviewSegment>& segments() const { return segments_; }

    static Section fromJson(const QJsonValue& json, const QString& path = {});

    // Segments are compared in sequence, so the same previews in another order make a different
    // section.
    bool operator==(const Section&) const = default;

private:
    QString id_;
    Style style_;
    std::optional<QString> title_;
    std::optional<QString> subtitle_;
    std::optional<qint64> order_;
    std::optional<Image> thumbnail_;
    std::vector<PreviewSegment> segments_;
};

QString toString(Section::Style style);
std::optional<Section::Style> sectionStyleFromString(const QString& text);

} // namespace velora
