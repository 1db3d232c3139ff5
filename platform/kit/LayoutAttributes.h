#pragma once

#include "kit/IndexPath.h"

#include <QRectF>
#include <QString>

namespace velora::kit {

// The kinds of a flow layout's supplementary views; a layout may use any other text.
inline const QString elementKindSectionHeader = QStringLiteral("CollectionElementKindSectionHeader");
inline const QString elementKindSectionFooter = QStringLiteral("CollectionElementKindSectionFooter");

// Where and how one element of a collection view shows. A value: layouts hand out copies,
// and a layout that adjusts another's answer edits its own copies.
struct LayoutAttributes {
    enum class Category { Item, Supplementary };

    static LayoutAttributes forItem(const IndexPath& indexPath, const QRectF& frame = {});
    static LayoutAttributes forSupplementaryView(const QString& kind, const IndexPath& indexPath,
                                                 const QRectF& frame = {});

    QRectF frame;
    int zIndex = 0;
    IndexPath indexPath;
    Category category = Category::Item;
    QString representedElementKind;  // empty for items
    double alpha = 1;
    bool isHidden = false;

    bool operator==(const LayoutAttributes&) const = default;
};

} // namespace velora::kit
