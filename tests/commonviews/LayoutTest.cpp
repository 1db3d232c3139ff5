#include "UI/AbstractGridViewLayout.h"
#include "UI/AbstractSectionViewLayout.h"
#include "UI/RowGrouping.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewDelegate.h"
#include "kit/CollectionViewItem.h"

#include <gtest/gtest.h>
#include <map>

using namespace velora;
using kit::IndexPath;
using kit::LayoutAttributes;

namespace {

class Counts : public kit::CollectionViewDataSource {
public:
    explicit Counts(std::vector<int> counts) : counts(std::move(counts)) {}
    int numberOfSections(kit::CollectionView&) override { return int(counts.size()); }
    int numberOfItems(kit::CollectionView&, int section) override { return counts[size_t(section)]; }
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view,
                                                                       const IndexPath& path) override
    {
        return view.makeItem(QStringLiteral("item"), path);
    }
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView&, const QString&, const IndexPath&) override
    {
        return new QWidget;
    }
    std::vector<int> counts;
};

// Item sizes, header sizes and (when set) the inset of every section.
class Sizes : public kit::CollectionViewDelegate {
public:
    std::map<IndexPath, QSizeF> sizes;
    std::optional<kit::EdgeInsets> inset;
    std::optional<QSizeF> sizeForItemAt(kit::CollectionView&, kit::CollectionViewLayout&, const IndexPath& path) override
    {
        const auto found = sizes.find(path);
        return found == sizes.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<kit::EdgeInsets> insetForSectionAt(kit::CollectionView&, kit::CollectionViewLayout&, int) override
    {
        return inset;
    }
    std::optional<QSizeF> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, int) override
    {
        return QSizeF(0, 40);
    }
};

// A grid of `counts` items per section in a collection view `width` wide, laid out once.
template<class Layout>
struct Grid {
    Grid(std::vector<int> counts, double width, double offset = 0) : source(std::move(counts))
    {
        layout->setItemSize({180, 180});
        layout->setMinimumInteritemSpacing(40);
        layout->setMinimumLineSpacing(40);
        layout->setSectionInset({40, 30, 30, 30});
        layout->setLayoutOffset(offset);
        view.registerItem<kit::CollectionViewItem>(QStringLiteral("item"));
        view.resize(int(width), 800);
        view.setCollectionViewLayout(layout);
        view.setDelegate(&delegate);
        view.setDataSource(&source);
    }
    std::vector<LayoutAttributes> attributes(const QRectF& rect = {0, 0, 4000, 4000})
    {
        view.layoutSubtreeIfNeeded();
        return layout->layoutAttributesForElements(rect);
    }

    Counts source;
    Sizes delegate;
    std::shared_ptr<Layout> layout = std::make_shared<Layout>();
    kit::CollectionView view;
};

std::vector<double> itemXs(const std::vector<LayoutAttributes>& all, int section = 0)
{
    std::vector<double> xs;
    for (const auto& attributes : all)
        if (attributes.category == LayoutAttributes::Category::Item && attributes.indexPath.section == section)
            xs.push_back(attributes.frame.x());
    return xs;
}

std::vector<QRectF> supplementaryFrames(const std::vector<LayoutAttributes>& all)
{
    std::vector<QRectF> frames;
    for (const auto& attributes : all)
        if (attributes.category == LayoutAttributes::Category::Supplementary)
            frames.push_back(attributes.frame);
    return frames;
}

} // namespace

TEST(RowGrouping, RowsFollowStrictOverlapsInListOrder)
{
    struct Case {
        const char* name;
        std::vector<QRectF> frames;
        std::vector<std::vector<int>> rows;
    };
    const Case cases[] = {
        {"touching rows stay apart", {{0, 0, 10, 10}, {20, 10, 10, 10}, {40, 0, 10, 10}}, {{0, 2}, {1}}},
        // The tall item widens the band, which then takes in the later item below the first.
        {"a tall item widens its band", {{0, 0, 10, 10}, {20, 0, 10, 30}, {40, 20, 10, 10}, {60, 40, 10, 10}},
         {{0, 1, 2}, {3}}},
        {"a zero-height item still makes its own row", {{0, 5, 10, 0}, {20, 20, 10, 10}}, {{0}, {1}}},
        {"rows keep the order of their first items", {{0, 50, 10, 10}, {0, 0, 10, 10}, {20, 50, 10, 10}},
         {{0, 2}, {1}}},
    };
    for (const Case& test : cases) {
        std::vector<LayoutAttributes> all;
        for (size_t i = 0; i < test.frames.size(); ++i)
            all.push_back(LayoutAttributes::forItem({0, int(i)}, test.frames[i]));
        std::vector<LayoutAttributes*> pointers;
        for (auto& attributes : all)
            pointers.push_back(&attributes);
        std::vector<std::vector<int>> rows;
        for (const auto& row : groupLayoutAttributesByRow(pointers)) {
            rows.emplace_back();
            for (const LayoutAttributes* attributes : row)
                rows.back().push_back(attributes->indexPath.item);
        }
        EXPECT_EQ(rows, test.rows) << test.name;
    }
}

TEST(RowGrouping, TheBandGrowsOnlyByOverlappingItems)
{
    const auto a = LayoutAttributes::forItem({0, 0}, {0, 10, 10, 10});
    auto b = LayoutAttributes::forItem({0, 1}, {20, 5, 10, 30});
    auto c = LayoutAttributes::forItem({0, 2}, {40, 30, 10, 10});  // reached only after b widened the band
    auto d = LayoutAttributes::forItem({0, 3}, {60, 40, 10, 10});  // touches the band's bottom
    const RowAttributes band = rowAttributesOfAttributesSameRowAs(a, {&b, &c, &d});
    EXPECT_EQ(band.y, 5);
    EXPECT_EQ(band.height, 35);
}

TEST(AbstractGridViewLayout, WithoutItemsHeadersSpanTheMinimumBlockFromTheDefaultEdge)
{
    for (double offset : {0.0, 12.0}) {
        Grid<AbstractGridViewLayout> grid({0, 0}, 1280, offset);
        const auto frames = supplementaryFrames(grid.attributes());
        ASSERT_EQ(frames.size(), 2u);
        for (const QRectF& frame : frames) {
            EXPECT_EQ(frame.x(), 50 - offset);
            EXPECT_EQ(frame.width(), 840);
            EXPECT_EQ(frame.height(), 40);
        }
    }
}

// A view at least as wide as the minimum block centres one block of the rows, at least that wide;
// a narrower one centres a full row of what fits in it, never a block wider than itself.
TEST(AbstractGridViewLayout, RowsArePackedAndCentredAsOneBlock)
{
    struct Case {
        const char* name;
        double width;
        int items;
        double offset;
        std::vector<double> xs;
        double headerX;
        double blockWidth;
    };
    const Case cases[] = {
        // 3 x 180 + 2 x 40 = 620 < 840: the block is 840 wide, floor((1280 - 840) / 2) = 220 in.
        {"a narrow row", 1280, 3, 0, {220, 440, 660}, 220, 840},
        {"a narrow row with an offset", 1280, 3, 10, {230, 450, 670}, 220, 840},
        // Five fit between the insets: 1060 wide, 110 in; the lone sixth item starts the next row there.
        {"a wide row sets the block", 1280, 6, 0, {110, 330, 550, 770, 990, 110}, 110, 1060},
        {"the offset widens every row", 1280, 6, 20, {120, 340, 560, 780, 1000, 120}, 100, 1080},
        // Four full columns fill the minimum block exactly.
        {"the designed width", 1000, 5, 0, {80, 300, 520, 740, 80}, 80, 840},
        // Three columns fit between the insets: (800 - 620) / 2 = 90.
        {"three columns", 800, 4, 0, {90, 310, 530, 90}, 90, 620},
        {"a short row keeps to the full row's left", 800, 2, 0, {90, 310}, 90, 620},
        {"two columns", 640, 3, 0, {120, 340, 120}, 120, 400},
        // A negative offset narrows the block and shifts the items: 620 - 30 = 590, 105 in.
        {"an offset", 800, 3, -30, {75, 295, 515}, 105, 590},
        {"no items", 800, 0, 0, {}, 50, 620},
    };
    for (const Case& test : cases) {
        Grid<AbstractGridViewLayout> grid({test.items}, test.width, test.offset);
        const auto all = grid.attributes();
        EXPECT_EQ(itemXs(all), test.xs) << test.name;
        const auto headers = supplementaryFrames(all);
        ASSERT_EQ(headers.size(), 1u) << test.name;
        EXPECT_EQ(headers[0].x(), test.headerX) << test.name;
        EXPECT_EQ(headers[0].width(), test.blockWidth) << test.name;
        EXPECT_GE(headers[0].left(), 0) << test.name;
        EXPECT_LE(headers[0].right(), test.width) << test.name;
    }
}

TEST(AbstractGridViewLayout, SpreadItemsEndUpAtTheMinimumSpacingInTheirOrder)
{
    // The flow layout justifies a full line of two across 600 (30 + 180 ... 390 + 180).
    Grid<AbstractGridViewLayout> grid({2}, 600);
    grid.layout->setMinimumInteritemSpacing(20);
    grid.delegate.sizes[{0, 0}] = {180, 180};
    grid.delegate.sizes[{0, 1}] = {200, 100};
    const auto all = grid.attributes();
    // One row 400 wide sets the block, as a full row of two (380) is narrower than 840:
    // (600 - 400) / 2 = 100.
    EXPECT_EQ(itemXs(all), (std::vector<double>{100, 300}));
}

TEST(AbstractGridViewLayout, TouchingRowsStayApartAndATallItemWidensItsBand)
{
    Grid<AbstractGridViewLayout> grid({6}, 1280);
    grid.layout->setMinimumLineSpacing(0);
    // Row one has a tall second item; row two touches row one's bottom (no line spacing).
    grid.delegate.sizes[{0, 1}] = {180, 400};
    const auto all = grid.attributes();
    const auto xs = itemXs(all);
    ASSERT_EQ(xs.size(), 6u);
    // Row one holds five items, packed from 110; the sixth is alone on its row, at the block edge.
    EXPECT_EQ(xs[0], 110);
    EXPECT_EQ(xs[4], 110 + 4 * 220);
    EXPECT_EQ(xs[5], 110);
}

TEST(AbstractGridViewLayout, ANegativeTopIsAskedFromZero)
{
    Grid<AbstractGridViewLayout> grid({3}, 1280);
    EXPECT_EQ(grid.attributes({0, -500, 1280, 800}), grid.attributes({0, 0, 1280, 800}));
}

TEST(AbstractSectionViewLayout, TheBodyHeaderTopsTheContentWhenTheDelegateGivesAnInset)
{
    Grid<AbstractSectionViewLayout> grid({3, 2}, 1280);
    grid.delegate.inset = kit::EdgeInsets{240, 80, 30, 80};
    const auto all = grid.attributes({0, -20, 1280, 2000});
    const LayoutAttributes& body = all.back();
    EXPECT_EQ(body.representedElementKind, AbstractSectionViewLayout::BodyHeaderSupplementaryViewKind);
    EXPECT_EQ(body.indexPath, (IndexPath{0, 0}));
    // It takes the first header's x and width: the block's.
    EXPECT_EQ(body.frame, QRectF(220, 0, 840, 240));
    for (const auto& attributes : all) {
        if (attributes.representedElementKind != kit::elementKindSectionHeader)
            continue;
        // Section 0's header moves below the body header; section 1's stays.
        // Section 1 starts below section 0: header 40, inset 240, a row of 180, inset 30.
        EXPECT_EQ(attributes.frame.y(), attributes.indexPath.section == 0 ? 240 : 490)
            << attributes.indexPath.section;
    }
}

TEST(AbstractSectionViewLayout, NoBodyHeaderUnlessEveryConditionHolds)
{
    struct Case {
        const char* name;
        std::vector<int> counts;
        bool answersInset;
        QRectF rect;
    };
    const Case cases[] = {
        {"the request misses part of the band", {3}, true, {0, 100, 1280, 2000}},
        {"the request is too narrow", {3}, true, {0, 0, 1000, 2000}},
        {"the delegate does not answer the inset", {3}, false, {0, 0, 1280, 2000}},
        {"there are no sections", {}, true, {0, 0, 1280, 2000}},
    };
    for (const Case& test : cases) {
        Grid<AbstractSectionViewLayout> grid(test.counts, 1280);
        if (test.answersInset)
            grid.delegate.inset = kit::EdgeInsets{240, 80, 30, 80};
        Grid<AbstractGridViewLayout> plain(test.counts, 1280);
        plain.delegate.inset = grid.delegate.inset;
        EXPECT_EQ(grid.attributes(test.rect), plain.attributes(test.rect)) << test.name;
    }
}
