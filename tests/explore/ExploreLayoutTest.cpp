/*
 * Checks the geometry the explore layout computes for carousel, grid and rectangular sections,
 * using plain widgets in place of real cells. Each Laid sets up a collection view of a given
 * width, with a Sections object acting as both data source and delegate, and forces one layout
 * pass. The tests then read frames, content size and reported insets back from the layout. The
 * last two tests cover when the layout invalidates and what it keeps without a delegate.
 */
#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewDelegate.h"
#include "kit/CollectionViewItem.h"
#include "screens/explore/ExploreCollectionViewDelegateLayout.h"
#include "screens/explore/ExploreCollectionViewLayout.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace velora;
using kit::LayoutAttributes;

namespace {

// Q_OBJECT inside a source file needs the moc include at the end of the file.
class PlainItem : public kit::CollectionViewItem {
    Q_OBJECT
protected:
    void loadView() override { setView(new QWidget); }
};

// Sections of given styles and counts; records the insets the layout reports.
class Sections final : public kit::CollectionViewDataSource,
                       public kit::CollectionViewDelegate,
                       public ExploreCollectionViewDelegateLayout {
public:
    std::vector<std::pair<ExploreSectionStyle, int>> sections;
    // One entry for each call of sectionInsets, so its size shows how often the layout reported
    // and not just what.
    std::vector<kit::EdgeInsets> reports;

    int numberOfSections(kit::CollectionView&) override { return int(sections.size()); }
    int numberOfItems(kit::CollectionView&, int section) override { return sections[std::size_t(section)].second; }
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view, const kit::IndexPath& path) override
    {
        return view.makeItem(QStringLiteral("PlainItem"), path);
    }
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView&, const QString&, const kit::IndexPath&) override
    {
        return new QWidget;
    }
    ExploreSectionStyle styleForSectionAt(kit::CollectionView&, ExploreCollectionViewLayout&, int section) override
    {
        return sections[std::size_t(section)].first;
    }
    void sectionInsets(kit::CollectionView&, ExploreCollectionViewLayout&, const kit::EdgeInsets& insets) override
    {
        reports.push_back(insets);
    }
};

// Lays `sections` out at width `width`.
struct Laid {
    // The sections must be in place before the layout pass, and the identifier registered here
    // must match the one Sections passes to makeItem. The resize comes before the pass so that
    // frames are computed for the requested width.
    Laid(int width, std::vector<std::pair<ExploreSectionStyle, int>> all)
    {
        source.sections = std::move(all);
        view.registerItem<PlainItem>(QStringLiteral("PlainItem"));
        view.setDataSource(&source);
        view.setDelegate(&source);
        view.setCollectionViewLayout(layout);
        view.resize(width, 800);
        view.layoutSubtreeIfNeeded();
    }
    ~Laid() { view.setDataSource(nullptr); }

    // Keeps the order in which the layout lists its attributes, which the tests index as item
    // order.
    std::vector<QRectF> frames(LayoutAttributes::Category category, int section) const
    {
        std::vector<QRectF> result;
        for (const auto& attributes : layout->attributes())
            if (attributes.category == category && attributes.indexPath.section == section)
                result.push_back(attributes.frame);
        return result;
    }
    // at(0) throws when the section has no supplementary element, so callers ask only for sections
    // that have a header.
    QRectF header(int section) const { return frames(LayoutAttributes::Category::Supplementary, section).at(0); }

    // Declared before the view so that it is destroyed after it: the view holds plain pointers to
    // this object.
    Sections source;
    std::shared_ptr<ExploreCollectionViewLayout> layout = std::make_shared<ExploreCollectionViewLayout>();
    kit::CollectionView view;
};

using Style = ExploreSectionStyle;

} // namespace

TEST(ExploreLayout, TheWorkedExampleAtTwelveHundred)
{
    Laid laid(1200, {{Style::carousel, 1}, {Style::grid, 10}, {Style::rectangular, 5}});

    // The band starts 40 from the top, spans the full width and is 340 high, so it ends at 380;
    // the next block starts 40 lower, at 420.
    EXPECT_EQ(laid.frames(LayoutAttributes::Category::Item, 0), std::vector<QRectF>{QRectF(0, 40, 1200, 340)});
    const auto grid = laid.frames(LayoutAttributes::Category::Item, 1);
    ASSERT_EQ(grid.size(), 10u);
    // Four columns of 180 with gaps of 40 make 840, and centring that in 1200 leaves 180 on either
    // side. The first row starts 60 below the block's top, 420 + 60 = 480.
    EXPECT_EQ(grid[0], QRectF(180, 480, 180, 180));
    EXPECT_EQ(grid[3], QRectF(840, 480, 180, 180));
    // Item 9 is in row 2, column 1: x = 180 + 220 = 400 and y = 480 + 2 * 220 = 920.
    EXPECT_EQ(grid[9], QRectF(400, 920, 180, 180));
    // The header frame covers the whole block: 60 above the items, three rows of 180 and two gaps
    // of 40 give 680.
    EXPECT_EQ(laid.header(1), QRectF(180, 420, 840, 680));
    const auto rectangular = laid.frames(LayoutAttributes::Category::Item, 2);
    ASSERT_EQ(rectangular.size(), 5u);
    // The block keeps the grid's left edge and width but pads its items by 30 at the sides and 70
    // at the top, with gaps of 20: 4 * 180 + 3 * 20 + 2 * 30 = 840.
    EXPECT_EQ(rectangular[0], QRectF(210, 1210, 180, 180));
    EXPECT_EQ(rectangular[3], QRectF(810, 1210, 180, 180));
    EXPECT_EQ(rectangular[4], QRectF(210, 1410, 180, 180));
    // 70 above, two rows of 180, a gap of 20 and 30 below give 480.
    EXPECT_EQ(laid.header(2), QRectF(180, 1140, 840, 480));
    // The last block ends at 1140 + 480 = 1620, and 40 is added below it.
    EXPECT_EQ(laid.layout->collectionViewContentSize(), QSizeF(1200, 1660));
    // Two blocks share the margin, yet it is reported once for the pass.
    EXPECT_EQ(laid.source.reports, (std::vector<kit::EdgeInsets>{{0, 180, 0, 180}}));

    // Headers sit under their items.
    for (const auto& attributes : laid.layout->attributes()) {
        if (attributes.indexPath.section == 1) {
            // Item 0 gets 2 and item 9 gets 20, while the header stays at 0.
            EXPECT_EQ(attributes.zIndex, attributes.category == LayoutAttributes::Category::Item ? (attributes.indexPath.item + 1) * 2 : 0);
        }
    }
}

TEST(ExploreLayout, EmptySectionsAndColumnCounts)
{
    struct Case {
        const char* name;
        int width;
        std::vector<std::pair<Style, int>> sections;
        // Header frame of the last section (or none), content height, reports.
        std::optional<QRectF> lastHeader;
        double contentHeight;
        std::size_t reports;
    };
    // Heights add up from 40 at the top, with 40 after each section. An empty carousel and an
    // empty grid give 40 + 340 + 40 + 20 + 40 = 480. At 1320 five columns take 5 * 180 + 4 * 40 =
    // 1060, leaving margins of 130.
    const Case cases[] = {
        {"nothing", 1200, {}, std::nullopt, 40, 0},
        {"an empty carousel still takes its band", 1200, {{Style::carousel, 0}, {Style::grid, 0}}, QRectF(180, 420, 840, 20), 480, 1},
        {"an empty grid is 20 high and still reports", 1200, {{Style::grid, 0}}, QRectF(180, 40, 840, 20), 100, 1},
        {"an empty rectangular block is 80 high", 1200, {{Style::rectangular, 0}}, QRectF(180, 40, 840, 80), 160, 1},
        {"an empty rectangular block aligned with a grid is 80 high", 1200, {{Style::grid, 0}, {Style::rectangular, 0}},
         QRectF(180, 100, 840, 80), 220, 1},
        {"five columns at 1320", 1320, {{Style::grid, 5}}, QRectF(130, 40, 1060, 240), 320, 1},
        {"only carousels report nothing", 1200, {{Style::carousel, 1}}, std::nullopt, 420, 0},
    };
    for (const Case& test : cases) {
        Laid laid(test.width, test.sections);
        // Cases without a header skip this, which also avoids an index of -1 when there are no
        // sections.
        if (test.lastHeader) {
            EXPECT_EQ(laid.header(int(test.sections.size()) - 1), *test.lastHeader) << test.name;
        }
        EXPECT_EQ(laid.layout->collectionViewContentSize().height(), test.contentHeight) << test.name;
        EXPECT_EQ(laid.source.reports.size(), test.reports) << test.name;
    }
}

TEST(ExploreLayout, NarrowWidthsKeepOneColumnAndRectangularBlocksNeverOverlap)
{
    struct Case {
        const char* name;
        int width;
    };
    const Case cases[] = {{"before the first show", 0}, {"narrower than a column", 300}, {"two grid columns", 600}};
    for (const Case& test : cases) {
        Laid laid(test.width, {{Style::grid, 4}, {Style::rectangular, 4}});
        for (int section : {0, 1}) {
            const auto items = laid.frames(LayoutAttributes::Category::Item, section);
            ASSERT_EQ(items.size(), 4u) << test.name;
            for (std::size_t i = 0; i < items.size(); ++i) {
                // A width of 0 leaves no room for a column, and a division by a column count of
                // zero would show up here as a non-finite position.
                EXPECT_TRUE(std::isfinite(items[i].x()) && std::isfinite(items[i].y())) << test.name;
                // Every item lies inside its block, and none overlaps the next.
                EXPECT_TRUE(laid.header(section).contains(items[i])) << test.name << " section " << section << " item " << i;
                // Frames that merely touch do not count as intersecting in QRectF.
                if (i + 1 < items.size()) {
                    EXPECT_FALSE(items[i].intersects(items[i + 1])) << test.name << " section " << section << " item " << i;
                }
            }
        }
    }
}

TEST(ExploreLayout, InvalidatesOnSizeChangesOnlyAndRemembersEveryBounds)
{
    ExploreCollectionViewLayout layout;
    EXPECT_TRUE(layout.shouldInvalidateLayout(QRectF(0, 0, 1200, 800)));
    // Only the origin moved, as happens on scrolling, so the frames still hold.
    EXPECT_FALSE(layout.shouldInvalidateLayout(QRectF(0, 500, 1200, 800)));
    EXPECT_TRUE(layout.shouldInvalidateLayout(QRectF(0, 500, 1200, 700)));
    // Compared with the bounds of the call before, not with the first ones: the height of 700 is
    // already known.
    EXPECT_FALSE(layout.shouldInvalidateLayout(QRectF(0, 0, 1200, 700)));
}

TEST(ExploreLayout, WithoutAnExploreDelegateThePreviousAttributesStay)
{
    Laid laid(1200, {{Style::grid, 2}});
    const auto before = laid.layout->attributes();
    // Without a delegate the section styles cannot be asked for, so prepare must leave the old
    // attributes rather than clear them.
    laid.view.setDelegate(nullptr);
    laid.layout->prepare();
    EXPECT_EQ(laid.layout->attributes(), before);
}

#include "ExploreLayoutTest.moc"
