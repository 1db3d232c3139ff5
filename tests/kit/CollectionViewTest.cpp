/*
 * Shows a collection view in a test window and checks what it asks its data source for, which
 * views it makes or reuses, where they land and how it answers scrolling, wheel and mouse input.
 * The usual path is to build a grid, set up its layout and source, show the window and call
 * turn(), which lets the pending layout pass run on a test scheduler. Sources and delegates record
 * what they hear, and the tests compare those records with exact lists. The later tests swap the
 * fixture's source, layout or view for small classes defined beside them.
 */
#include "GridFixture.h"
#include "Printers.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"

#include <QApplication>
#include <QPushButton>
#include <QWheelEvent>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using kit::IndexPath;

namespace {

// Lists the calls for whole rows of section 0 in item order: itemsOfRows(4, 1) gives item 0-20 to
// item 0-24. The default of five per row holds for the 1200-px clip, so another width needs its
// own number.
QStringList itemsOfRows(int firstRow, int rows, int perRow = 5)
{
    QStringList calls;
    for (int item = firstRow * perRow; item < (firstRow + rows) * perRow; ++item)
        calls << QStringLiteral("item 0-%1").arg(item);
    return calls;
}

class CollectionViewTest : public ::testing::Test {
protected:
    // Advances the clock by nothing, so only work that is already due runs. A pass requested
    // earlier, for example by showing the window, happens here.
    void turn() { scheduler->advanceBy(0ms); }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    // Has to be declared after scheduler, from which it is built: members are initialised in
    // declaration order and destroyed in reverse, so the scope ends while the scheduler still
    // exists.
    rx::TestSchedulerScope scope{scheduler};
};

// What the data source hears, step by step. In a 1200 x 800 clip rows of five 180-px tiles
// start at y = 40 every 220 px, so rows 0-3 show and scrolling by 220 brings in row 4.
struct PassCase {
    const char* name;
    bool shown;
    // Gets turn as an argument, so the lambdas in the table need not capture the fixture.
    std::function<void(test::Grid&, std::function<void()> turn)> act;
    // Compared with the whole list and in order, so an extra question fails a case just as a
    // missing one does.
    QStringList expected;
};

TEST_F(CollectionViewTest, PassesAskTheDataSourceOnlyWhatTheyNeed)
{
    const QStringList counts = {"sections", "items 0"};
    const PassCase cases[] = {
        {"a reload alone asks nothing", true, [](test::Grid& grid, auto) { grid.collectionView->reloadData(); }, {}},
        {"shown, one turn: counts once, visible rows only", true, [](test::Grid&, auto turn) { turn(); },
         counts + itemsOfRows(0, 4)},
        {"hidden: nothing at a turn", false, [](test::Grid&, auto turn) { turn(); }, {}},
        {"hidden: layoutSubtreeIfNeeded asks counts and makes nothing", false,
         [](test::Grid& grid, auto) { grid.collectionView->layoutSubtreeIfNeeded(); }, counts},
        {"hidden, then shown: the pass runs at the next turn", false,
         [](test::Grid& grid, auto turn) {
             grid.window.show();
             turn();
         },
         counts + itemsOfRows(0, 4)},
        {"scrolling one row asks only for that row", true,
         [](test::Grid& grid, auto turn) {
             // The first turn makes rows 0-3, and their calls are cleared so that only those of
             // the scroll remain. No turn follows the scroll: the new row has to be asked for
             // within scroll() itself, and without reading the counts again.
             turn();
             grid.source.calls.clear();
             grid.scrollView->scroll({0, 220});
         },
         itemsOfRows(4, 1)},
        {"a reload asked while counting waits for a pass of its own", true,
         [](test::Grid& grid, auto turn) {
             int reloads = 0;
             // Only the first count asks for a reload, otherwise each pass would request the next
             // one. The request comes in the middle of a pass, which still has to finish with its
             // items; the second turn then runs the new pass.
             grid.source.onCount = [&reloads](kit::CollectionView& view) {
                 if (reloads++ == 0)
                     view.reloadData();
             };
             turn();
             turn();
             // The hook refers to the local reloads, which goes away with this lambda while the
             // grid lives on.
             grid.source.onCount = nullptr;
             // Two marks per pass are enough to show the order. A lost reload would leave the list
             // at one count and one item; a pass restarted halfway would show two counts in a row.
             QStringList counted;
             for (const QString& call : grid.source.calls)
                 if (call == "items 0" || call == "item 0-0")
                     counted << call;
             grid.source.calls = counted;
         },
         {"items 0", "item 0-0", "items 0", "item 0-0"}},
    };
    for (const auto& pass : cases) {
        SCOPED_TRACE(pass.name);
        // A new grid for each case starts with an empty call list and without items made by the
        // case before.
        test::Grid grid({1000});
        if (pass.shown)
            grid.window.show();
        pass.act(grid, [this] { turn(); });
        EXPECT_EQ(grid.source.calls, pass.expected);
    }
}

// Scrolling by 220 moves the clip to 220-1020. Row 0 spans 40-220 and merely touches that edge, so
// it leaves, while row 4 starts at 920 and enters. Five tiles go and five are needed, which keeps
// the count at 20.
TEST_F(CollectionViewTest, ScrollingPoolsItemsThatLeftAndReusesThemPrepared)
{
    test::Grid grid({1000});
    grid.window.show();
    turn();
    EXPECT_EQ(grid.collectionView->visibleItems().size(), 20u);
    // Holding the pointer keeps the item alive, so the address compared below cannot belong to a
    // new item placed in the same memory.
    const auto first = grid.collectionView->item({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->view()->geometry(), QRect(30, 40, 180, 180));

    grid.scrollView->scroll({0, 220});
    EXPECT_EQ(grid.collectionView->item({0, 0}), nullptr);
    // The items of row 0 now show row 4, prepared once, and carry the new texts.
    const auto reused = std::dynamic_pointer_cast<test::TileItem>(grid.collectionView->item({0, 24}));
    ASSERT_TRUE(reused);
    // Item 0 comes back as item 24, the last one asked for in the new row. The expectation
    // therefore rests on the order in which pooled tiles are handed out, not on reuse alone.
    EXPECT_EQ(reused.get(), first.get());
    EXPECT_EQ(reused->reuses, 1);
    EXPECT_EQ(reused->textField()->stringValue(), "25");
    // Five 180-px tiles between 30-px margins leave 1140 - 900 = 240 px, or 60 for each of four
    // gaps. Columns are thus 240 apart: column 4 starts at 30 + 4 * 240 = 990 and row 4 at 40 + 4
    // * 220 = 920.
    EXPECT_EQ(reused->view()->geometry(), QRect(990, 920, 180, 180));
    EXPECT_EQ(grid.collectionView->indexPathsForVisibleItems().front(), (IndexPath{0, 5}));
    EXPECT_EQ(grid.collectionView->visibleItems().size(), 20u);
}

// The 350 px are 100 of header, 40 above the tiles, 180 of tile and 30 below. An 800-px clip
// reaches the headers at 0, 350 and 700, while the next one would start at 1050.
TEST_F(CollectionViewTest, HeadersAreMadeAndReusedLikeItems)
{
    // Sections of three tiles under a 100-px header take 350 px each.
    test::Grid grid(std::vector<int>(10, 3));
    grid.layout->setHeaderReferenceSize({0, 100});
    grid.window.show();
    turn();
    EXPECT_EQ(grid.source.calls.filter("header"), QStringList({"header 0", "header 1", "header 2"}));
    auto* header = qobject_cast<test::HeaderLabel*>(
        grid.collectionView->supplementaryView(kit::elementKindSectionHeader, {1, 0}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->geometry(), QRect(0, 350, 1200, 100));
    EXPECT_EQ(header->reuses, 0);

    // The clip now covers 1050-1850, with the headers of sections 3, 4 and 5 at 1050, 1400 and
    // 1750. Three headers left and three are needed, so the one of section 4 is expected to be a
    // used one.
    grid.scrollView->scroll({0, 1050});
    EXPECT_EQ(grid.collectionView->supplementaryView(kit::elementKindSectionHeader, {1, 0}), nullptr);
    auto* reused = qobject_cast<test::HeaderLabel*>(
        grid.collectionView->supplementaryView(kit::elementKindSectionHeader, {4, 0}));
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->reuses, 1);
    // A used header must receive the attributes of its new place; otherwise it would still carry
    // the path of the section it came from.
    EXPECT_EQ(reused->applied.indexPath, (IndexPath{4, 0}));
    EXPECT_EQ(reused->applied.representedElementKind, kit::elementKindSectionHeader);
    EXPECT_EQ(reused->text(), "Section 5");
    EXPECT_EQ(reused->geometry(), QRect(0, 4 * 350, 1200, 100));
}

TEST_F(CollectionViewTest, WidthFollowsTheClipAndTheContentSizeIsCapped)
{
    test::Grid grid({1000});
    grid.window.show();
    turn();
    // 200 rows of five, 220 px apart, plus 40 above and 30 below. The last row has no gap after
    // it, so one line spacing of 40 is taken off again: 44030 px.
    EXPECT_EQ(grid.collectionView->size(), QSize(1200, 200 * 220 + 40 + 30 - 40));
    // No turn() follows, so the new width has to be laid out as part of the resize. Four rows
    // still show, now with 4 * 6 = 24 items.
    grid.window.resize(1420, 800);
    EXPECT_EQ(grid.collectionView->width(), 1420);
    EXPECT_EQ(grid.collectionView->visibleItems().size(), 24u);   // six per row now

    // With six per row, 167 rows of 1e9 px come to about 1.67e11 px, which fits neither an int nor
    // a widget. The height has to be limited before it is turned into a widget size.
    grid.layout->setItemSize({180, 1e9});
    grid.collectionView->layoutSubtreeIfNeeded();
    EXPECT_EQ(grid.collectionView->height(), QWIDGETSIZE_MAX);
}

TEST_F(CollectionViewTest, AWheelOverAnItemScrollsTheGrid)
{
    test::Grid grid({1000});
    grid.window.show();
    turn();
    // As the window system delivers it: to the widget under the pointer, here a tile's label,
    // from which it travels up.
    QWidget* label = grid.collectionView->item({0, 7})->textField();
    const QPoint at = label->mapTo(&grid.window, QPoint(2, 2));
    // Checks the ground for the rest: the event is routed by position, so if another widget
    // covered this point the test would exercise a different path.
    ASSERT_EQ(grid.window.childAt(at), label);
    // A negative vertical delta moves further down the content, so -90 px becomes an offset of
    // +90.
    QWheelEvent wheel(at, grid.window.mapToGlobal(QPointF(at)), QPoint(0, -90), QPoint(0, -90), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Window system events count as spontaneous in Qt, and this test helper sets that mark. The
    // call below goes through QObject because event() is public there but protected in QWindow.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Straight to the window's handler: sendEvent() would mark the event as synthetic, which stops it.
    static_cast<QObject*>(grid.window.windowHandle())->event(&wheel);
    EXPECT_EQ(grid.scrollView->contentOffset(), QPointF(0, 90));
}

TEST_F(CollectionViewTest, ScrollToItemsPlacesTheItemsAndIgnoresPathsThatDoNotExist)
{
    test::Grid grid({1000});
    grid.window.show();
    turn();
    using P = kit::CollectionView;
    // Item 250 is the first of row 50, so it spans 11040-11220. Top puts 11040 at the clip's top.
    // Centred, its middle 11130 goes to the middle of the 800-px clip, giving 10730. Bottom aligns
    // 11220 with the lower edge, giving 10420.
    struct Case {
        kit::CollectionView::ScrollPositions position;
        double y;
    } const cases[] = {
        {P::Top, 40 + 50 * 220},
        {P::CenteredVertically, 40 + 50 * 220 + 90 - 400},
        {P::Bottom, 40 + 50 * 220 + 180 - 800},
    };
    for (const auto& c : cases) {
        grid.collectionView->scrollToItems({{0, 250}}, c.position);
        EXPECT_EQ(grid.scrollView->contentOffset(), QPointF(0, c.y));
    }
    // Back at the top the item lies below the clip, so the nearest edge is the lower one and the
    // offset matches the Bottom case. Without this step the item would already be in view and
    // nothing would move.
    grid.scrollView->scroll({0, 0});
    grid.collectionView->scrollToItems({{0, 250}}, P::NearestHorizontalEdge);
    EXPECT_EQ(grid.scrollView->contentOffset(), QPointF(0, 40 + 50 * 220 + 180 - 800));
    grid.collectionView->scrollToItems({{0, 251}}, P::NearestHorizontalEdge);   // in view already
    EXPECT_EQ(grid.scrollView->contentOffset(), QPointF(0, 40 + 50 * 220 + 180 - 800));

    // The only section ends at item 999 and there is no section 3, so neither path exists. The
    // offset must stay, and the source must not be asked for an item it doesn't have.
    grid.collectionView->scrollToItems({{0, 1000}, {3, 0}}, P::Top);
    EXPECT_EQ(grid.scrollView->contentOffset(), QPointF(0, 40 + 50 * 220 + 180 - 800));
    EXPECT_EQ(grid.source.calls.filter("item 0-1000"), QStringList());
}

TEST_F(CollectionViewTest, APressSelectsTheItemItLandsOn)
{
    test::Grid grid({10});
    grid.collectionView->setSelectable(true);
    grid.window.show();
    turn();
    auto* view = grid.collectionView;
    // A press on the item's label travels up to the collection view.
    QTest::mouseClick(view->item({0, 2})->textField(), Qt::LeftButton);
    // Stops here if the list is empty, because the next line reads its first entry.
    ASSERT_EQ(grid.delegate.selected.size(), 1u);
    EXPECT_EQ(grid.delegate.selected[0], (std::set<IndexPath>{{0, 2}}));
    EXPECT_TRUE(view->item({0, 2})->isSelected());
    // The same item again changes nothing; another one replaces it.
    QTest::mouseClick(view->item({0, 2})->view(), Qt::LeftButton);
    // Replacing a selection tells the delegate two things: that {0, 2} was deselected and that {0,
    // 3} was selected. The second click on {0, 2} added no entry, so there are two selections and
    // not three.
    QTest::mouseClick(view->item({0, 3})->view(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(grid.delegate.selected.size(), 2u);
    EXPECT_EQ(grid.delegate.deselected, (std::vector<std::set<IndexPath>>{{{0, 2}}}));
    EXPECT_FALSE(view->item({0, 2})->isSelected());
    EXPECT_EQ(view->selectionIndexPaths(), (std::set<IndexPath>{{0, 3}}));
    // Empty space deselects everything; a right press does nothing.
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(grid.delegate.deselected.size(), 1u);
    // Tiles start at x = 30 and y = 40, so (5, 5) in the view's own coordinates hits none. In the
    // click on item 3 above, the same point is relative to the tile and lies inside it.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(view->selectionIndexPaths().empty());
    EXPECT_EQ(grid.delegate.deselected.size(), 2u);

    // Selection by code is silent.
    view->selectItems({{0, 4}, {0, 99}});
    // The section has ten items, so {0, 99} is dropped while the valid path beside it is still
    // selected.
    EXPECT_EQ(view->selectionIndexPaths(), (std::set<IndexPath>{{0, 4}}));
    view->deselectItems({{0, 4}});
    EXPECT_EQ(grid.delegate.selected.size(), 2u);
    EXPECT_EQ(grid.delegate.deselected.size(), 2u);
}

TEST_F(CollectionViewTest, AButtonInAnItemKeepsItsClickAndAnUnselectableViewSelectsNothing)
{
    test::Grid grid({10});
    grid.collectionView->setSelectable(true);
    grid.window.show();
    turn();
    auto item = grid.collectionView->item({0, 1});
    auto* button = new QPushButton(QStringLiteral("Go"), item->view());
    button->setGeometry(10, 10, 60, 30);
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden button could not be clicked.
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // The button accepts the press, so it does not travel up to the collection view as a press on
    // a label does. That is why the click is counted and nothing gets selected.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(grid.delegate.selected.empty());

    grid.collectionView->setSelectable(false);
    QTest::mouseClick(item->view(), Qt::LeftButton);
    EXPECT_TRUE(grid.delegate.selected.empty());
    EXPECT_TRUE(grid.collectionView->selectionIndexPaths().empty());
}

// Every press reaches the hook, on items and on empty space, selectable or not.
class PressCounting : public kit::CollectionView {
public:
    int presses = 0;

protected:
    void mouseDown(QMouseEvent& event) override
    {
        ++presses;
        // Counting comes on top of the normal handling; without this call the view would no longer
        // react to presses itself.
        kit::CollectionView::mouseDown(event);
    }
};

TEST_F(CollectionViewTest, TheMouseDownHookSeesEveryPress)
{
    test::Grid grid({2});
    auto* view = new PressCounting;
    // Takes the place of the fixture's own collection view in the scroll view. The new one starts
    // bare, so layout, tile class and source are set again on it.
    grid.scrollView->setDocumentView(view);
    view->setCollectionViewLayout(grid.layout);
    view->registerItem<test::TileItem>(QStringLiteral("tile"));
    view->setDataSource(&grid.source);
    grid.window.show();
    turn();
    QTest::mouseClick(view->item({0, 0})->textField(), Qt::LeftButton);
    // Two tiles fill only the first row, 40-220, so a press at y = 700 lands on empty space.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(600, 700));
    EXPECT_EQ(view->presses, 2);
}

// A vertical list of full-width bands; band 1 holds a horizontal strip of cards.
class Nest : public kit::CollectionViewDataSource {
public:
    // Serves both views and tells them apart by address. Until band 1 has been made, inner is null
    // and matches no view, so the outer list gets its eight bands.
    int numberOfItems(kit::CollectionView& view, int) override { return &view == inner ? 6 : 8; }
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view,
                                                                       const IndexPath& path) override
    {
        if (&view == inner) {
            innerRequests << path.item;
            return view.makeItem(QStringLiteral("tile"), path);
        }
        // Band 1 has an identifier of its own, so its pooled view, which holds the strip, isn't
        // handed out for a plain band and no plain band turns up in its place.
        auto band = view.makeItem(QString::fromLatin1(path.item == 1 ? "stripBand" : "band"), path);
        // The strip is built once, the first time band 1 is asked for. It is a child of the band's
        // view, so when that view is reused the strip is already inside; building again would
        // stack a second strip on it and lose track of the first.
        if (path.item == 1 && !inner) {
            auto* strip = new kit::ScrollView(band->view());
            strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            strip->setGeometry(0, 0, 1200, 300);
            inner = new kit::CollectionView;
            strip->setDocumentView(inner);
            auto layout = std::make_shared<kit::FlowLayout>();
            layout->setScrollDirection(kit::ScrollDirection::Horizontal);
            layout->setItemSize({500, 300});
            inner->setCollectionViewLayout(layout);
            inner->registerItem<test::TileItem>(QStringLiteral("tile"));
            inner->setDataSource(this);
        }
        return band;
    }

    kit::CollectionView* inner = nullptr;
    QList<int> innerRequests;
};

TEST_F(CollectionViewTest, ANestedStripMakesItsItemsOnlyWhileItsBandShows)
{
    test::Grid grid({});
    Nest nest;
    // Bands of the full 1200 px without insets or gaps put band n at 300 * n, so band 1 covers
    // 300-600.
    grid.layout->setItemSize({1200, 300});
    grid.layout->setSectionInset({});
    grid.layout->setMinimumLineSpacing(0);
    grid.collectionView->registerItem<test::TileItem>(QStringLiteral("band"));
    grid.collectionView->registerItem<test::TileItem>(QStringLiteral("stripBand"));
    grid.collectionView->setDataSource(&nest);
    grid.window.show();
    // The first turn makes the bands and with band 1 the inner view, which then needs a pass of
    // its own. The second turn runs that pass.
    turn();
    turn();
    ASSERT_TRUE(nest.inner);
    EXPECT_EQ(nest.innerRequests, QList<int>({0, 1, 2}));   // 1200 px show cards 0-2

    // Band 1 (300-600) leaves the view: nothing more is made; it comes back: still nothing.
    grid.scrollView->scroll({0, 900});
    turn();
    EXPECT_FALSE(nest.inner->isVisible());
    grid.scrollView->scroll({0, 500});
    turn();
    // Band 1 shows its lower 100 px; scrolling the strip makes the next card only.
    nest.innerRequests.clear();
    // The strip now shows 600-1800. Cards 1 and 2 are still there, and card 3 is the one that
    // comes in.
    nest.inner->enclosingScrollView()->scroll({600, 0});
    EXPECT_EQ(nest.innerRequests, QList<int>({3}));
    // The clip starts at 700, below the end of band 1 at 600. Moving the hidden strip to 1200
    // would bring in card 4, but the list must still hold card 3 alone.
    grid.scrollView->scroll({0, 700});
    nest.inner->enclosingScrollView()->scroll({1200, 0});
    turn();
    EXPECT_EQ(nest.innerRequests, QList<int>({3}));
}

// What a custom layout's own delegate interface looks like.
class RowsDelegate {
public:
    virtual ~RowsDelegate() = default;
    virtual void collectionVeiw(kit::CollectionView&, kit::CollectionViewLayout&, const kit::EdgeInsets& sectionInsets) = 0;
};

// Full-width rows 100 high and a body header, made after the first row, that the row overlaps.
class Rows : public kit::CollectionViewLayout {
public:
    // Stores the width that the content size and the frames are built from, so it has to run
    // before they are asked for. The cast goes sideways from the delegate to an unrelated
    // interface and gives null when the delegate doesn't implement it, in which case nothing is
    // reported.
    void prepare() override
    {
        ++prepares;
        width = collectionView()->width();
        if (auto* delegate = dynamic_cast<RowsDelegate*>(collectionView()->delegate()))
            delegate->collectionVeiw(*collectionView(), *this, {0, 12, 0, 12});
    }
    QSizeF collectionViewContentSize() const override
    {
        return {width, 100.0 * collectionView()->numberOfItems(0)};
    }
    std::vector<kit::LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const override
    {
        // Both lookups below return a value for whatever path they get, so they can be
        // dereferenced directly. Frames that only touch the rectangle don't intersect it: for
        // 0-800 the result ends with row 7 at 700-800.
        std::vector<kit::LayoutAttributes> all;
        auto header = *layoutAttributesForSupplementaryView(bodyHeader, {0, 0});
        if (header.frame.intersects(rect))
            all.push_back(header);
        for (int item = 0; item < collectionView()->numberOfItems(0) + overshoot; ++item)
            if (auto row = *layoutAttributesForItem({0, item}); row.frame.intersects(rect))
                all.push_back(row);
        return all;
    }
    std::optional<kit::LayoutAttributes> layoutAttributesForItem(const IndexPath& path) const override
    {
        return kit::LayoutAttributes::forItem(path, QRectF(0, path.item * 100.0, width, 100));
    }
    std::optional<kit::LayoutAttributes> layoutAttributesForSupplementaryView(const QString&,
                                                                             const IndexPath& path) const override
    {
        auto header = kit::LayoutAttributes::forSupplementaryView(bodyHeader, path, QRectF(0, 0, width, 50));
        header.zIndex = -1;
        return header;
    }
    // Records the bounds of each question and asks for a new layout only if the width changed.
    // Scrolling alone therefore keeps the prepared layout, since rows depend on the width and not
    // on the offset.
    bool shouldInvalidateLayout(const QRectF& bounds) override
    {
        asked.push_back(bounds);
        return bounds.width() != width;
    }

    inline static const QString bodyHeader = QStringLiteral("BodyHeaderSupplementaryViewKind");
    double width = 0;
    int overshoot = 0;   // rows placed beyond the count, as a layout with stale data might
    int prepares = 0;
    std::vector<QRectF> asked;
};

// Acts as data source, delegate and receiver of the layout's own calls in one object, which is
// what lets the layout find RowsDelegate through the delegate pointer.
class RowsSource : public test::RecordingDataSource, public kit::CollectionViewDelegate, public RowsDelegate {
public:
    explicit RowsSource(int count = 100) : RecordingDataSource({count}) {}
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view,
                                                                       const IndexPath& path) override
    {
        // The item comes back from the base class before anything here touches it, so the sizes
        // noted are those it had while the source was still preparing it.
        auto item = RecordingDataSource::itemForRepresentedObjectAt(view, path);
        framesAtMaking.push_back(item->view()->geometry());
        textWidthsAtMaking.push_back(item->textField()->width());
        return item;
    }
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView& view, const QString& kind,
                                               const IndexPath& path) override
    {
        return view.makeSupplementaryView(kind, QStringLiteral("header"), path);
    }
    void collectionVeiw(kit::CollectionView&, kit::CollectionViewLayout&, const kit::EdgeInsets& insets) override
    {
        reported = insets;
    }
    std::vector<QRect> framesAtMaking;
    std::vector<int> textWidthsAtMaking;
    kit::EdgeInsets reported;
};

TEST_F(CollectionViewTest, ACustomLayoutPlacesStacksAndDecidesItsInvalidation)
{
    test::Grid grid({});
    RowsSource source;
    auto rows = std::make_shared<Rows>();
    grid.collectionView->setCollectionViewLayout(rows);
    grid.collectionView->registerSupplementaryView<QLabel>(Rows::bodyHeader, QStringLiteral("header"));
    grid.collectionView->setDelegate(&source);
    grid.collectionView->setDataSource(&source);
    grid.window.show();
    turn();
    EXPECT_EQ(rows->prepares, 1);
    EXPECT_EQ(source.reported, (kit::EdgeInsets{0, 12, 0, 12}));
    EXPECT_EQ(source.framesAtMaking.front(), QRect(0, 0, 1200, 100));
    // 800 px show rows 0-7, so the last item made sits at 700. Its frame is already final at that
    // moment and not set later by the pass.
    EXPECT_EQ(source.framesAtMaking.back(), QRect(0, 700, 1200, 100));
    // Its subviews are laid out in that frame too, so a cell can size what it asks for.
    EXPECT_EQ(source.textWidthsAtMaking.front(), 1200 - 2 * 14);
    // The header stacks below the row by its zIndex, although it came later.
    QWidget* header = grid.collectionView->supplementaryView(Rows::bodyHeader, {0, 0});
    ASSERT_TRUE(header);
    // The header covers 0-50 and row 0 covers 0-100, so both contain (10, 10). Whichever childAt()
    // finds there is the one on top.
    const QWidget* row = grid.collectionView->item({0, 0})->view();
    const QWidget* hit = grid.collectionView->childAt(10, 10);
    EXPECT_TRUE(hit == row || row->isAncestorOf(hit));

    // Forgets the questions asked while the window was being shown, so that the scroll can be
    // checked to ask exactly one.
    rows->asked.clear();
    grid.scrollView->scroll({0, 250});
    EXPECT_EQ(rows->asked, std::vector<QRectF>({QRectF(0, 250, 1200, 800)}));
    EXPECT_EQ(rows->prepares, 1);
    grid.window.resize(1000, 800);
    ASSERT_FALSE(rows->asked.empty());
    EXPECT_EQ(rows->asked.back().width(), 1000);
    // The width went from 1200 to 1000, so the layout agreed to be invalidated and was prepared a
    // second time, again without a turn.
    EXPECT_EQ(rows->prepares, 2);
    EXPECT_EQ(grid.collectionView->item({0, 3})->view()->geometry(), QRect(0, 300, 1000, 100));
    EXPECT_EQ(grid.source.calls, QStringList());
}

TEST_F(CollectionViewTest, APassAsksForNothingBeyondTheCountsItRead)
{
    test::Grid grid({});
    RowsSource source(3);
    auto rows = std::make_shared<Rows>();
    // Three items and two extra rows make the layout return rows 0-4, which all fit in the clip.
    // The view has to drop rows 3 and 4, because the source only announced three.
    rows->overshoot = 2;
    grid.collectionView->setCollectionViewLayout(rows);
    grid.collectionView->registerSupplementaryView<QLabel>(Rows::bodyHeader, QStringLiteral("header"));
    grid.collectionView->setDataSource(&source);
    grid.window.show();
    turn();
    EXPECT_EQ(source.itemCalls(), QStringList({"item 0-0", "item 0-1", "item 0-2"}));
    EXPECT_EQ(grid.collectionView->indexPathsForVisibleItems().size(), 3u);
}

class NoItems : public kit::CollectionViewDataSource {
public:
    int numberOfItems(kit::CollectionView&, int) override { return 3; }
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view,
                                                                       const IndexPath& path) override
    {
        if (path.item == 2)
            return nullptr;
        return view.makeItem(QStringLiteral("Nowhere"), path);
    }
};

TEST(CollectionViewDeathTest, AMissingItemOrIdentifierStopsTheProgramNamingIt)
{
    // Everything is built inside the lambda because EXPECT_DEATH runs it in a separate process.
    // There is no test scheduler here, so layoutSubtreeIfNeeded() runs the pass at once.
    const auto run = [](int count) {
        test::Grid grid({count});
        NoItems source;
        grid.collectionView->setDataSource(&source);
        grid.window.show();
        grid.collectionView->layoutSubtreeIfNeeded();
    };
    // Item 0 already asks for the unknown identifier, so the program stops there; the text is
    // matched against what it wrote to standard error.
    EXPECT_DEATH(run(3), "Nowhere");
    const auto nullItem = [] {
        test::Grid grid({3});
        class Null : public test::RecordingDataSource {
        public:
            Null() : RecordingDataSource({3}) {}
            std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view,
                                                                               const IndexPath& path) override
            {
                // Items 0 and 1 are made normally, so the message must name the item that failed
                // and not simply the first one.
                return path.item == 2 ? nullptr : RecordingDataSource::itemForRepresentedObjectAt(view, path);
            }
        } source;
        grid.collectionView->setDataSource(&source);
        grid.window.show();
        grid.collectionView->layoutSubtreeIfNeeded();
    };
    // The pattern is a regular expression, so the parentheses of the message need escaping.
    EXPECT_DEATH(nullItem(), "returned no item at \\(section 0, item 2\\)");
}

TEST_F(CollectionViewTest, AnUnregisteredIdentifierLoadsTheNibOfThatName)
{
    // The registry is shared by the whole process, so this name stays registered after the test.
    // No tile class is registered with the view under it, which leaves the nib as the source of
    // the item.
    kit::NibRegistry::shared().registerNib(QStringLiteral("NibTile"), [](QObject*) {
        return QList<QObject*>{new test::TileItem};
    });
    test::Grid grid({1});
    class FromNib : public test::RecordingDataSource {
    public:
        FromNib() : RecordingDataSource({1}) {}
        std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view,
                                                                           const IndexPath& path) override
        {
            return view.makeItem(QStringLiteral("NibTile"), path);
        }
    } source;
    grid.collectionView->setDataSource(&source);
    grid.window.show();
    turn();
    EXPECT_TRUE(std::dynamic_pointer_cast<test::TileItem>(grid.collectionView->item({0, 0})));
}

} // namespace
