#pragma once

#include "kit/CollectionViewLayout.h"
#include "kit/EdgeInsets.h"

namespace velora::kit {

// Lines of items per section, each section being its header, its inset lines and its footer.
// A vertical layout fills lines left to right and stacks them downwards; a horizontal one
// fills columns top to bottom and stacks them rightwards. A line of several items is
// justified between the insets, a lone item is centred, and items are centred across their
// line. The collection view's delegate may answer any value per section or item.
class FlowLayout : public CollectionViewLayout {
public:
    FlowLayout();

    ScrollDirection scrollDirection() const override { return direction_; }
    void setScrollDirection(ScrollDirection direction);
    QSizeF itemSize() const { return itemSize_; }
    void setItemSize(const QSizeF& size);
    double minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(double spacing);
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double spacing);
    EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(const EdgeInsets& inset);
    // Only the height of a vertical layout's header counts (it spans the width), the width of a
    // horizontal one's; zero makes none.
    QSizeF headerReferenceSize() const { return headerSize_; }
    void setHeaderReferenceSize(const QSizeF& size);
    QSizeF footerReferenceSize() const { return footerSize_; }
    void setFooterReferenceSize(const QSizeF& size);

    void prepare() override;
    QSizeF collectionViewContentSize() const override { return contentSize_; }
    std::vector<LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const override;
    std::optional<LayoutAttributes> layoutAttributesForItem(const IndexPath& indexPath) const override;
    std::optional<LayoutAttributes> layoutAttributesForSupplementaryView(const QString& kind,
                                                                         const IndexPath& indexPath) const override;
    // True when the size differs from the last one asked about.
    bool shouldInvalidateLayout(const QRectF& newBounds) override;

private:
    struct Section {
        QRectF bounds;
        std::optional<LayoutAttributes> header;
        std::vector<LayoutAttributes> items;
        std::optional<LayoutAttributes> footer;
    };
    double layOutSection(int section, double along, double across);

    ScrollDirection direction_ = ScrollDirection::Vertical;
    QSizeF itemSize_{50, 50};
    double interitemSpacing_ = 10;
    double lineSpacing_ = 10;
    EdgeInsets sectionInset_;
    QSizeF headerSize_{0, 0};
    QSizeF footerSize_{0, 0};

    std::vector<Section> sections_;
    QSizeF contentSize_;
    QSizeF lastBoundsSize_{0, 0};
};

} // namespace velora::kit
