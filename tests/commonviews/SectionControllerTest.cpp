/*
 * Puts a section controller in a window, feeds it tile sections through a stream and checks the
 * resulting grid: insets, headers, clicks and reloads. The fixture holds the whole chain from the
 * test scheduler and the source to the controller and the window. Its constructor ends with the
 * first sections loaded, and a test may push further arrays through the same source.
 */
#include "GridScreenFixture.h"
#include "UI/AbstractSectionViewHeaderContainer.h"
#include "UI/CommonViewNibs.h"
#include "kit/Window.h"
#include "rx/TestScheduler.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using kit::IndexPath;
using test::TileSectionsController;

namespace {

struct ShownSections {
    explicit ShownSections(std::vector<int> counts)
    {
        registerCommonViewNibs();
        window.setContentViewController(controller);
        window.show();
        // A publish subject doesn't replay, so the sections are sent after the controller is in
        // the window and can be listening. The clock step then runs what was scheduled.
        source.onNext(test::makeSections(std::move(counts)));
        scheduler->advanceBy(1ms);
    }
    kit::CollectionView& grid() { return *controller->collectionView(); }

    // Built in this order and destroyed in reverse: the scheduler scope must surround the rest,
    // and the controller takes its stream from the source above it.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    rx::PublishSubject<TileSectionsController::Sections> source;
    std::shared_ptr<TileSectionsController> controller = std::make_shared<TileSectionsController>(source.asObservable());
    kit::Window window{QRect(0, 0, 1280, 800), kit::Window::Borderless};
};

} // namespace

TEST(SectionController, SectionsShowUnderTheBodyHeaderWithTheirInsetsAndTitles)
{
    ShownSections screen({3, 2, 0});
    auto& grid = screen.grid();
    ASSERT_EQ(grid.numberOfSections(), 3);
    auto& layout = *grid.collectionViewLayout();
    // The first section's top inset of 240 is the room for the body header; the other sections
    // need none.
    EXPECT_EQ(screen.controller->insetForSectionAt(grid, layout, 0), (kit::EdgeInsets{240, 80, 30, 80}));
    EXPECT_EQ(screen.controller->insetForSectionAt(grid, layout, 1), (kit::EdgeInsets{0, 80, 30, 80}));
    EXPECT_EQ(screen.controller->insetForSectionAt(grid, layout, 2), (kit::EdgeInsets{0, 80, 30, 80}));
    EXPECT_EQ(screen.controller->referenceSizeForHeaderInSection(grid, layout, 1), QSizeF(1280, 40));

    // The body header fills the band above section 0's header, which moved below it.
    auto* body = grid.supplementaryView(AbstractSectionViewLayout::BodyHeaderSupplementaryViewKind, {0, 0});
    ASSERT_TRUE(qobject_cast<AbstractSectionViewHeaderContainer*>(body));
    EXPECT_EQ(screen.controller->header()->parentWidget(), body);
    EXPECT_EQ(body->geometry().height(), 240);
    auto* title0 = qobject_cast<test::SectionTitle*>(grid.supplementaryView(kit::elementKindSectionHeader, {0, 0}));
    ASSERT_TRUE(title0);
    EXPECT_EQ(title0->text(), QStringLiteral("Section 1"));
    EXPECT_EQ(title0->geometry().top(), 240);
    // An empty section still has its header.
    auto* title2 = qobject_cast<test::SectionTitle*>(grid.supplementaryView(kit::elementKindSectionHeader, {2, 0}));
    ASSERT_TRUE(title2);
    EXPECT_EQ(title2->text(), QStringLiteral("Section 3"));
    // Tiles are numbered on across sections: the first holds 1 to 3, so the second holds 4 and 5.
    EXPECT_EQ(grid.item({1, 1})->textField()->stringValue(), QStringLiteral("5"));
}

TEST(SectionController, AClickNotifiesTheItemOfTheFirstPathOnce)
{
    ShownSections screen({3, 2});
    const auto sections = screen.controller->sections();
    std::vector<int> heard;
    rx::DisposeBag bag;
    for (const auto& section : sections)
        for (const auto& tile : section->items())
            tile->selected().asObservable().subscribe([&heard, n = tile->number](rx::Unit) { heard.push_back(n); }).disposed(bag);
    auto& grid = screen.grid();
    QTest::mouseClick(grid.item({1, 0})->view(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(heard, std::vector<int>{4});
    EXPECT_TRUE(grid.selectionIndexPaths().empty());
    // The lowest path counts, not the first one written: {0, 2} comes before {1, 1}, so tile 3 is
    // notified and tile 5 is not.
    screen.controller->didSelectItemsAt(grid, {{1, 1}, {0, 2}});
    EXPECT_EQ(heard, (std::vector<int>{4, 3}));
    // Paths beyond the sections select nothing.
    screen.controller->didSelectItemsAt(grid, {{5, 0}});
    screen.controller->didSelectItemsAt(grid, {{1, 7}});
    EXPECT_EQ(heard, (std::vector<int>{4, 3}));
}

TEST(SectionController, OneStreamOnBothBindersReloadsTwice)
{
    ShownSections screen({1});
    const int before = screen.controller->sectionQueries;
    screen.source.onNext(test::makeSections({2, 2}));
    // The difference leaves out queries made by the first load. One value reaches both binders,
    // and each reloads the grid.
    EXPECT_EQ(screen.controller->sectionQueries - before, 2);
    // An empty array removes every item and header.
    screen.source.onNext({});
    EXPECT_EQ(screen.grid().numberOfSections(), 0);
    EXPECT_EQ(screen.grid().supplementaryView(AbstractSectionViewLayout::BodyHeaderSupplementaryViewKind, {0, 0}), nullptr);
}

TEST(SectionControllerDeathTest, AnUnknownKindStops)
{
    ShownSections screen({1});
    // The call runs in a child process, which must die with the word undefined in its error
    // output; this process goes on.
    EXPECT_DEATH(screen.controller->viewForSupplementaryElementOfKind(screen.grid(), kit::elementKindSectionFooter, {0, 0}),
                 "undefined");
}
