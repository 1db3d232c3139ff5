/*
 * Declares a layout that keeps its metrics as constants and its result as a flat list of
 * attributes. The private structs carry one section through a builder: a descriptor says which
 * section it is and shares the running offset, a definition adds the spacing, and a result returns
 * the items with the block's frame. The offset is the only state passed from one section to the
 * next.
 */
#pragma once

#include "kit/CollectionView.h"
#include "kit/CollectionViewLayout.h"
#include "kit/EdgeInsets.h"
#include "screens/explore/ExploreSectionStyle.h"

#include <memory>
#include <vector>

namespace velora {

class ExploreCollectionViewDelegateLayout;

// Stacks the Explore sections top to bottom: a carousel as one full-width band, grid and
// rectangular sections as blocks of 180 x 180 items framed by their header, centred on the
// width. Tells the delegate the centring margin of each centred block.
class ExploreCollectionViewLayout : public kit::CollectionViewLayout {
public:
    // Left and right reduce the width in which columns are counted; bottom is added below the last
    // frame. The aligned builder uses their sum as a literal 160, so both have to change together.
    const kit::EdgeInsets insets{40, 80, 40, 80};
    // Only the bottom value is used, as the gap after each section.
    const kit::EdgeInsets sectionInsets{0, 0, 40, 0};
    // Items are laid out as squares from the width alone.
    const QSizeF itemSize{180, 180};
    // Also decides the column count of rectangular blocks.
    const double gridInterItemMargin = 40;
    const double rectangularInterItemMargin = 20;
    const kit::EdgeInsets gridInsets{60, 0, 0, 0};
    const kit::EdgeInsets rectangularInsets{70, 30, 30, 30};
    static constexpr double carouselHeight = 340;

    void prepare() override;
    QSizeF collectionViewContentSize() const override;
    std::vector<kit::LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const override;
    std::optional<kit::LayoutAttributes> layoutAttributesForItem(const kit::IndexPath& indexPath) const override;
    std::optional<kit::LayoutAttributes> layoutAttributesForSupplementaryView(const QString& kind,
                                                                              const kit::IndexPath& indexPath) const override;
    bool shouldInvalidateLayout(const QRectF& newBounds) override;

    const std::vector<kit::LayoutAttributes>& attributes() const { return attributes_; }
    bool isContainGridLayout() const { return isContainGridLayout_; }

private:
    struct Context {
        double offset = 40;
    };
    struct Descriptor {
        int section;
        int numberOfItems;
        // A reference, so even a const or copied descriptor moves the offset of the running pass;
        // the context has to outlive it.
        Context& context;
    };
    struct Definition {
        kit::EdgeInsets insets;
        double offset;
        double interItemMargin;
        Descriptor descriptor;
    };
    struct Result {
        std::vector<kit::LayoutAttributes> attributes;
        QRectF frame;
    };

    ExploreCollectionViewDelegateLayout* delegate() const;
    void calculateLayout();
    std::vector<kit::LayoutAttributes> buildCarouselAttributes(const Descriptor& descriptor) const;
    std::vector<kit::LayoutAttributes> buildBlockAttributes(const Descriptor& descriptor, const Definition& definition,
                                                            bool alignWithGrid);
    Result buildGrid(const Definition& definition);
    Result buildRectangularGrid(const Definition& definition) const;
    double width() const;

    // In section order, each block's items followed by its header.
    std::vector<kit::LayoutAttributes> attributes_;
    bool isContainGridLayout_ = false;
    // Starts empty, so the first bounds with a size count as a change.
    QRectF previousBounds_;
};

} // namespace velora
