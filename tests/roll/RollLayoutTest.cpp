/*
 * Checks where the Roll's layout puts items and headers, by building a real collection view over a
 * counting data source and a delegate with fixed sizes, then reading the attributes back. Roll
 * wires the parts together and lays the view out in its constructor, so a test only chooses
 * counts, width, insets and offsets. flow() reads the flow layout beneath for the same content,
 * which shows what the Roll's layout changed. The delegate is a template parameter, because header
 * offsets come only from one that implements the Roll's own delegate interface.
 */
#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewItem.h"
#include "screens/roll/RollCollectionViewLayout.h"

#include <gtest/gtest.h>
#include <map>

namespace velora {

using kit::IndexPath;
using kit::LayoutAttributes;

namespace {

class Counts : public kit::CollectionViewDataSource {
public:
    explicit Counts(std::vector<int> counts) : counts(std::move(counts)) {}
    int numberOfSections(kit::CollectionView&) override { return int(counts.size()); }
    int numberOfItems(kit::CollectionView&, int section) override { return counts[std::size_t(section)]; }
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view, const IndexPath& path) override
    {
        return view.makeItem(QStringLiteral("item"), path);
    }
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView&, const QString&, const IndexPath&) override
    {
        return new QWidget;
    }
    std::vector<int> counts;
};

// Per section: inset and header offset; 180 x 120 items unless told otherwise; 60-point headers.
template<class Base>
class Sizes : public Base {
public:
    std::vector<kit::EdgeInsets> insets;
    std::vector<double> offsets;
    std::map<IndexPath, QSizeF> sizes;
    std::optional<QSizeF> sizeForItemAt(kit::CollectionView&, kit::CollectionViewLayout&, const IndexPath& path) override
    {
        const auto found = sizes.find(path);
        return found == sizes.end() ? QSizeF(180, 120) : found->second;
    }
    std::optional<kit::EdgeInsets> insetForSectionAt(kit::CollectionView&, kit::CollectionViewLayout&, int section) override
    {
        // Not checked: a test must give an inset for each section it counts, and with Adopting an
        // offset for each as well.
        return insets[std::size_t(section)];
    }
    std::optional<QSizeF> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, int) override
    {
        // Far wider than the views here, so a header width such as 900 cannot have come from this
        // size.
        return QSizeF(1e9, 60);
    }
};

class Adopting final : public Sizes<RollCollectionViewDelegateFlowLayout> {
public:
    double headerOffsetForSectionAt(kit::CollectionView&, kit::CollectionViewLayout&, int section) override
    {
        return offsets[std::size_t(section)];
    }
};
class Plain final : public Sizes<kit::CollectionViewDelegate> {};

template<class Delegate>
struct Roll {
    // The delegate's vectors are filled before the view receives it, since its answers index them.
    // Layout runs last, once the item class, layout, delegate and data source are all in place.
    Roll(std::vector<int> counts, double width, std::vector<kit::EdgeInsets> insets, std::vector<double> offsets)
        : source(std::move(counts))
    {
        delegate.insets = std::move(insets);
        delegate.offsets = std::move(offsets);
        layout->setMinimumInteritemSpacing(40);
        layout->setMinimumLineSpacing(40);
        view.registerItem<kit::CollectionViewItem>(QStringLiteral("item"));
        view.resize(int(width), 800);
        view.setCollectionViewLayout(layout);
        view.setDelegate(&delegate);
        view.setDataSource(&source);
        view.layoutSubtreeIfNeeded();
    }
    std::vector<LayoutAttributes> attributes(const QRectF& rect = {0, 0, 4000, 4000}) const
    {
        return layout->layoutAttributesForElements(rect);
    }
    std::vector<LayoutAttributes> flow(const QRectF& rect = {0, 0, 4000, 4000}) const
    {
        // The qualified call skips the override and gets the flow layout's own answer.
        return layout->kit::FlowLayout::layoutAttributesForElements(rect);
    }
    static std::vector<double> xs(const std::vector<LayoutAttributes>& all, LayoutAttributes::Category category)
    {
        std::vector<double> result;
        for (const auto& a : all)
            if (a.category == category)
                result.push_back(a.frame.x());
        return result;
    }

    // The view is declared last and so destroyed first, while the source and delegate it was given
    // still exist.
    Counts source;
    Delegate delegate;
    std::shared_ptr<RollCollectionViewLayout> layout = std::make_shared<RollCollectionViewLayout>();
    kit::CollectionView view;
};

constexpr auto item = LayoutAttributes::Category::Item;
constexpr auto header = LayoutAttributes::Category::Supplementary;
const kit::EdgeInsets roomy{65, 0, 0, 0};

} // namespace

// Five items span 5 * 180 + 4 * 40 = 1060, and (1200 - 1060) / 2 gives the first x, 70. A single
// item starts at 180, not at its own centred place of 510: it sits in a block 840 wide, as four
// items and three gaps would be. At 1001 that block would start at 80.5, hence 80.
TEST(RollLayout, RowsArePackedAndCentredAsOneBlock)
{
    const struct {
        const char* name;
        int count;
        double width;
        std::vector<double> itemXs;
    } cases[] = {
        {"one item at 1200", 1, 1200, {180}},
        {"five items: the row is the block", 5, 1200, {70, 290, 510, 730, 950}},
        {"odd width rounds down", 1, 1001, {80}},
        {"narrower than the block: it narrows to the view less the margins, never cut", 1, 600, {80}},
        {"five and two rows start together", 7, 1200, {70, 290, 510, 730, 950, 70, 290}},
    };
    for (const auto& c : cases) {
        Roll<Adopting> roll({c.count}, c.width, {roomy}, {0});
        EXPECT_EQ(Roll<Adopting>::xs(roll.attributes(), item), c.itemXs) << c.name;
    }
}

TEST(RollLayout, HeadersStartAtTheBlockPlusTheirOffsetAboveTheirInset)
{
    Roll<Adopting> roll({1}, 1200, {{65, 80, 0, 80}}, {-60});
    const auto flow = roll.flow();
    const auto all = roll.attributes();
    ASSERT_EQ(all.size(), flow.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].category != header)
            continue;
        // The block starts at 180 and the offset of -60 pulls the header out to 120. Its right
        // edge stays at 180 + 840 = 1020, so the width grows to 900.
        EXPECT_EQ(all[i].frame.x(), 120);
        EXPECT_EQ(all[i].frame.width(), 900);
        EXPECT_EQ(all[i].frame.y(), flow[i].frame.y() + 65);
        EXPECT_EQ(all[i].frame.height(), flow[i].frame.height());
    }
    // Asked again after attributes(), so frames shifted in place inside the flow layout would show
    // up here.
    EXPECT_EQ(flow, roll.flow()) << "the flow layout's own answers are left alone";
}

TEST(RollLayout, WithoutItemsHeadersStartAt80)
{
    Roll<Adopting> roll({0, 0}, 1200, {roomy, roomy}, {0, -60});
    std::vector<QRectF> frames;
    // Only x and width are compared, so y and height are set to zero.
    for (const auto& a : roll.attributes())
        frames.push_back(QRectF(a.frame.x(), 0, a.frame.width(), 0));
    EXPECT_EQ(frames, (std::vector<QRectF>{QRectF(80, 0, 840, 0), QRectF(20, 0, 900, 0)}));
}

TEST(RollLayout, AForeignDelegateLeavesHeadersWhereTheFlowPutThem)
{
    // The offsets can stay empty, as Plain has no method that reads them.
    Roll<Plain> roll({5}, 1200, {roomy}, {});
    const auto all = roll.attributes();
    EXPECT_EQ(Roll<Plain>::xs(all, item), (std::vector<double>{70, 290, 510, 730, 950}));
    EXPECT_EQ(Roll<Plain>::xs(all, header), Roll<Plain>::xs(roll.flow(), header));
}

TEST(RollLayout, ANegativeTopIsAskedFromZero)
{
    Roll<Adopting> roll({3}, 1200, {roomy}, {0});
    EXPECT_EQ(roll.attributes({0, -200, 1200, 400}), roll.attributes({0, 0, 1200, 400}));
}

TEST(RollLayout, NoCollectionViewGivesNothing)
{
    RollCollectionViewLayout layout;
    EXPECT_TRUE(layout.layoutAttributesForElements({0, 0, 100, 100}).empty());
}

} // namespace velora
