/*
 * Checks the frames the flow layout gives to items and section headers against positions worked
 * out by hand. Most tests make a Laid, set the layout's properties and the delegate's answers,
 * call run(), and then read the frames back from the layout. An answer from the delegate takes
 * precedence over the matching layout property, and an empty one leaves the property in force.
 * Nothing is shown on screen, so the size given to Laid is all that the lines are broken against.
 */
#include "GridFixture.h"
#include "Printers.h"
#include "kit/LayoutValues.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace velora;
using kit::IndexPath;

namespace {

// Per-item sizes and per-section answers for the flow layout, each optional.
class SizingDelegate : public kit::CollectionViewDelegate {
public:
    std::map<IndexPath, QSizeF> sizes;
    // This and the two answers below hold for every section alike, as the methods ignore the
    // section number.
    std::optional<kit::EdgeInsets> inset;
    std::optional<double> lineSpacing;
    std::optional<QSizeF> header;

    std::optional<QSizeF> sizeForItemAt(kit::CollectionView&, kit::CollectionViewLayout&, const IndexPath& path) override
    {
        const auto found = sizes.find(path);
        // A path without an entry gives nullopt, so that item takes the layout's item size.
        return found == sizes.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<kit::EdgeInsets> insetForSectionAt(kit::CollectionView&, kit::CollectionViewLayout&, int) override
    {
        return inset;
    }
    std::optional<double> minimumLineSpacingForSectionAt(kit::CollectionView&, kit::CollectionViewLayout&, int) override
    {
        return lineSpacing;
    }
    std::optional<QSizeF> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, int) override
    {
        return header;
    }
};

// A collection view outside any window, laid out at once.
struct Laid {
    explicit Laid(std::vector<int> counts, QSize size) : source(std::move(counts))
    {
        view.resize(size);
        view.setCollectionViewLayout(layout);
        view.setDelegate(&delegate);
        view.setDataSource(&source);
    }
    void run() { view.layoutSubtreeIfNeeded(); }
    // Needs run() first, and a path within the counts of the data source.
    QRectF item(int section, int item) const { return layout->layoutAttributesForItem({section, item})->frame; }

    test::RecordingDataSource source;
    SizingDelegate delegate;
    std::shared_ptr<kit::FlowLayout> layout = std::make_shared<kit::FlowLayout>();
    // Declared last and so destroyed first, while the source and delegate it was given still
    // exist.
    kit::CollectionView view;
};

TEST(FlowLayout, AVerticalGridJustifiesFullLinesBelowAFullWidthHeader)
{
    Laid grid({7, 1}, {1200, 800});
    grid.layout->setItemSize({180, 180});
    grid.layout->setMinimumInteritemSpacing(40);
    grid.layout->setMinimumLineSpacing(40);
    grid.layout->setSectionInset({40, 30, 30, 30});
    // Only the height counts when scrolling vertically. The width of 10 gives way to the full
    // 1200.
    grid.layout->setHeaderReferenceSize({10, 240});
    grid.run();

    EXPECT_EQ(grid.layout->layoutAttributesForSupplementaryView(kit::elementKindSectionHeader, {0, 0})->frame,
              QRectF(0, 0, 1200, 240));
    // Between the insets are 1140 px. Five items with gaps of 40 need 1060, and a sixth would need
    // 1280. The 80 px left over are shared by four gaps, which become 60, so items start 240
    // apart.
    const double xs[] = {30, 270, 510, 750, 990};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(grid.item(0, i), QRectF(xs[i], 280, 180, 180)) << i;
    // Two items on the second line reach from inset to inset.
    EXPECT_EQ(grid.item(0, 5), QRectF(30, 500, 180, 180));
    // The right edge is the inset: 1200 - 30 - 180 = 990.
    EXPECT_EQ(grid.item(0, 6), QRectF(990, 500, 180, 180));
    // Section 1: its header, then a lone item centred between the insets.
    const double section1 = 500 + 180 + 30;
    EXPECT_EQ(grid.layout->layoutAttributesForSupplementaryView(kit::elementKindSectionHeader, {1, 0})->frame,
              QRectF(0, section1, 1200, 240));
    EXPECT_EQ(grid.item(1, 0), QRectF(510, section1 + 240 + 40, 180, 180));
    EXPECT_EQ(grid.layout->collectionViewContentSize(), QSizeF(1200, section1 + 240 + 40 + 180 + 30));

    // Each section's header, then its items, in order; only what meets the rectangle.
    QStringList order;
    for (const auto& attributes : grid.layout->layoutAttributesForElements(QRectF(0, 0, 1200, 2000)))
        order << (attributes.representedElementKind.isEmpty() ? QStringLiteral("%1-%2")
                                                               : QStringLiteral("h%1-%2"))
                     .arg(attributes.indexPath.section).arg(attributes.indexPath.item);
    EXPECT_EQ(order, QStringList({"h0-0", "0-0", "0-1", "0-2", "0-3", "0-4", "0-5", "0-6", "h1-0", "1-0"}));
    // A strip 100 px wide at y 300 meets only the first item, which spans x 30 to 210 and y 280 to
    // 460.
    EXPECT_EQ(grid.layout->layoutAttributesForElements(QRectF(0, 300, 100, 10)).size(), 1u);
}

TEST(FlowLayout, AHorizontalStripPlacesCardsAlongItsLinesFromTheLeftInset)
{
    const double c = 117.5;
    Laid strip({4}, {1280, 340});
    // Lines are columns now. A card is as high as the view, so each column holds one, and the line
    // spacing, not the inter-item spacing, separates the cards: 600 + 49.8 = 649.8 from one to the
    // next.
    strip.layout->setScrollDirection(kit::ScrollDirection::Horizontal);
    strip.layout->setItemSize({600, 340});
    strip.layout->setMinimumLineSpacing(49.8);
    strip.layout->setSectionInset({0, c, 0, c});
    strip.run();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(strip.item(0, i), QRectF(c + i * 649.8, 0, 600, 340)) << i;
    EXPECT_DOUBLE_EQ(strip.layout->collectionViewContentSize().width(), c + 3 * 649.8 + 600 + c);
    EXPECT_EQ(strip.layout->collectionViewContentSize().height(), 340);
}

TEST(FlowLayout, DelegateAnswersOverrideTheLayoutAndMixedSizesBreakAndCentreLines)
{
    Laid grid({5}, {1000, 800});
    grid.layout->setItemSize({300, 100});
    grid.layout->setMinimumInteritemSpacing(20);
    // Has to lose to the delegate's 10. If it were used, the second line would start at 10 + 140 +
    // 999 and not at 160.
    grid.layout->setMinimumLineSpacing(999);
    grid.delegate.inset = kit::EdgeInsets{10, 50, 0, 50};
    grid.delegate.lineSpacing = 10;
    grid.delegate.sizes[{0, 1}] = {200, 140};   // taller: its line is 140 high
    grid.delegate.sizes[{0, 3}] = {600, 100};   // does not fit after item 2
    grid.run();
    // Line 1: 300 + 200 + 300 with 20-px gaps fits 900; justified, centred in 140.
    EXPECT_EQ(grid.item(0, 0), QRectF(50, 30, 300, 100));
    // The line needs 840 of its 900 px, so both gaps grow from 20 to 50: 50 + 300 + 50 = 400.
    EXPECT_EQ(grid.item(0, 1), QRectF(400, 10, 200, 140));
    EXPECT_EQ(grid.item(0, 2), QRectF(650, 30, 300, 100));
    // Line 2: 600 + 300 does not fit with the gap, so item 4 breaks onto line 3.
    EXPECT_EQ(grid.item(0, 3), QRectF(200, 160, 600, 100));
    // Items alone on a line are centred between the insets: 50 + (900 - 300) / 2 = 350. The line
    // starts at 160 + 100 + 10 = 270.
    EXPECT_EQ(grid.item(0, 4), QRectF(350, 270, 300, 100));
}

TEST(FlowLayout, UnusableNumbersReadZeroWithAConsoleLine)
{
    // Must exist before the first bad number is set, or its message would be missed.
    test::ConsoleCapture console;
    Laid grid({-3, 2}, {400, 400});
    // The count of -3 reads as an empty section, and the items of section 1 are still laid out.
    grid.layout->setItemSize({100, 100});
    grid.layout->setMinimumInteritemSpacing(std::numeric_limits<double>::quiet_NaN());
    grid.delegate.sizes[{1, 0}] = {std::numeric_limits<double>::infinity(), -5};
    grid.delegate.header = QSizeF(0, std::nan(""));
    grid.run();
    EXPECT_EQ(grid.layout->minimumInteritemSpacing(), 0);
    EXPECT_EQ(grid.view.numberOfItems(0), 0);
    EXPECT_EQ(grid.item(1, 0).size(), QSizeF(0, 0));
    // A header whose height reads as zero gets no attributes at all, not an empty frame.
    EXPECT_TRUE(grid.layout->layoutAttributesForSupplementaryView(kit::elementKindSectionHeader, {1, 0}) == std::nullopt);
    EXPECT_TRUE(console.contains("inter-item spacing"));
    EXPECT_TRUE(console.contains("size of item 0 of section 1"));
    EXPECT_TRUE(console.contains("header size of section 1"));
    // Only the unusable parts become zero, here x and the width; y and the height are kept.
    EXPECT_EQ(kit::checkedFrame(QRectF(std::nan(""), 5, -1, 3), "frame"), QRectF(0, 5, 0, 3));
}

TEST(FlowLayout, InvalidatesOnASizeChangeOnly)
{
    kit::FlowLayout layout;
    // No view is attached, so each later answer can only rest on the bounds given before. A new
    // origin, as in scrolling, keeps the layout, and a new width discards it.
    EXPECT_TRUE(layout.shouldInvalidateLayout(QRectF(0, 0, 100, 50)));
    EXPECT_FALSE(layout.shouldInvalidateLayout(QRectF(0, 400, 100, 50)));
    EXPECT_TRUE(layout.shouldInvalidateLayout(QRectF(0, 400, 120, 50)));
}

} // namespace
