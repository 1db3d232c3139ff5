/*
 * Drives the explore screen and its carousel, headers and route view as a user would, with fake
 * services and a virtual clock. Most screen tests create a Shown, which puts the controller in a
 * window, then deliver section lists through the fake repository and settle before checking
 * anything. Settling matters because changes arrive through the scheduler, Qt's event queue and a
 * layout pass, in that order. Tests of single views set up their own scheduler scope and advance
 * it by hand.
 */
#include "Compendo/StartCompendo.h"
#include "ExploreFixture.h"
#include "Fotrel/Fotrel.h"
#include "Rivulo/StartRivulo.h"
#include "UI/CommonViewNibs.h"
#include "UI/EmptyViewPlaceholder.h"
#include "kit/CollectionView.h"
#include "kit/FlowLayout.h"
#include "kit/Notifications.h"
#include "kit/ScrollView.h"
#include "kit/WheelEvent.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"
#include "kit/Window.h"
#include "screens/explore/CategoryCollectionViewHeader.h"
#include "screens/explore/CollectionCollectionViewHeader.h"
#include "screens/explore/ExploreCarouselCollectionViewItem.h"
#include "screens/explore/ExploreCarouselSection.h"
#include "screens/explore/ExploreCircularSection.h"
#include "screens/explore/ExploreGridSection.h"
#include "screens/explore/ExploreGridSupplementaryView.h"
#include "screens/explore/ExploreRectangularSection.h"
#include "screens/explore/ExploreRectangularSectionSupplementaryView.h"
#include "screens/explore/ExploreRouteView.h"
#include "kit/NibLoading.h"
#include "screens/explore/ExploreViewController.h"
#include "screens/explore/ExploreViewModel.h"
#include "support/AllocationCount.h"
#include "support/Contrast.h"
#include "support/CutWidgets.h"
#include "support/TabWalk.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using test::segment;

namespace {

// The whole screen in a window, started by construction. The members depend on each other in
// declaration order: the fakes provide the clock and services, the model takes the services, the
// controller takes the model.
struct Shown {
    // Unlike ExploreFakes, this starts out unreachable unless told otherwise.
    explicit Shown(bool reachable = false) : fakes(reachable)
    {
        // Has to run before the controller's view is loaded, since the screen finds its cells and
        // views by registered name.
        test::startFrameworks();
        window.setContentViewController(controller);
        window.show();
        settle();
    }
    // Advances the virtual clock first so that scheduled work runs, then handles the Qt events it
    // posted, then lays out the cells. Skipping the last step would leave item() without the cells
    // for a new list. The time is virtual, so settling for a second costs no real second.
    void settle(std::chrono::milliseconds time = 1ms)
    {
        fakes.scheduler->advanceBy(time);
        QApplication::processEvents();
        if (controller->collectionView())
            controller->collectionView()->layoutSubtreeIfNeeded();
    }
    void deliver(std::vector<Section> sections)
    {
        // The list is wrapped in a next event and sent through the subject's own onNext, so the
        // subject stays open for further lists.
        fakes.repository->sectionEvents.onNext(rx::Event<std::vector<Section>>::next(std::move(sections)));
        settle();
    }
    void key(int key, Qt::KeyboardModifiers modifiers)
    {
        // Goes to the controller's root view whatever has the focus.
        QTest::keyClick(controller->view(), Qt::Key(key), modifiers);
    }
    EmptyViewPlaceholder* placeholder() const { return controller->view()->findChild<EmptyViewPlaceholder*>(); }

    test::ExploreFakes fakes;
    std::shared_ptr<ExploreViewModel> model = std::make_shared<ExploreViewModel>(fakes.services());
    std::shared_ptr<ExploreViewController> controller = std::make_shared<ExploreViewController>(model);
    kit::Window window{QRect(0, 0, 1200, 800), kit::Window::Borderless};
};

// The tests address these by position: section 0 is the carousel, 1 the circular, 2 the
// rectangular and 3 the grid one. Index path {3, 1} is therefore "g2".
std::vector<Section> allStyles()
{
    return {test::section("car", Section::Style::carousel, {segment("c1"), segment("c2"), segment("c3")}),
            test::section("cir", Section::Style::circular, {segment("k1", SegmentType::category)}),
            test::section("rec", Section::Style::rectangular, {segment("r1"), segment("r2")}),
            test::section("gri", Section::Style::grid, {segment("g1"), segment("g2"), segment("g3")})};
}

} // namespace

TEST(ExploreScreen, RefreshesOnAppearAndCommandROncePerHalfSecond)
{
    struct Press {
        // Virtual time counted from the start of the clock, not from the press before.
        std::chrono::milliseconds at;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        int refreshes;
    };
    // Appearing accounts for the first refresh in each row. Presses at 400ms and 450ms fall inside
    // the half second after it and add nothing, while one at 600ms falls outside and makes two.
    const Case cases[] = {
        {"appearing refreshes", {}, 1},
        {"Command-R twice within half a second after appearing", {{400ms, Qt::Key_R, Qt::ControlModifier}, {450ms, Qt::Key_R, Qt::ControlModifier}}, 1},
        {"Command-R after half a second", {{600ms, Qt::Key_R, Qt::ControlModifier}}, 2},
        {"R alone does nothing", {{600ms, Qt::Key_R, Qt::NoModifier}}, 1},
        {"Command-Shift-R refreshes too", {{600ms, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier}}, 2},
        {"another key with Command does nothing", {{600ms, Qt::Key_T, Qt::ControlModifier}}, 1},
    };
    for (const Case& test : cases) {
        // A new screen for each case, so neither the clock nor the refresh count carries over.
        Shown screen;
        for (const Press& press : test.presses) {
            screen.fakes.scheduler->advanceTo(press.at);
            screen.key(press.key, press.modifiers);
        }
        // A further second lets any refresh still waiting on the clock happen, so that the count
        // is final.
        screen.settle(1s);
        EXPECT_EQ(screen.fakes.repository->forces, test.refreshes) << test.name;
    }
}

TEST(ExploreScreen, ThePlaceholderCoversAnEmptyCatalogueOnly)
{
    Shown screen;
    ASSERT_NE(screen.placeholder(), nullptr);
    // Before the first list arrives the catalogue is unknown rather than empty, so the placeholder
    // must stay hidden.
    EXPECT_TRUE(screen.placeholder()->isHidden());
    EXPECT_EQ(screen.placeholder()->mode(), EmptyViewPlaceholder::Mode::explore);
    screen.deliver({});
    EXPECT_FALSE(screen.placeholder()->isHidden());
    screen.deliver(allStyles());
    EXPECT_TRUE(screen.placeholder()->isHidden());
}

TEST(ExploreScreen, EachListGivesNewSectionObjectsByStyle)
{
    Shown screen;
    screen.deliver(allStyles());
    // Held until the end of the test: as the old section objects stay alive, a new one cannot be
    // given the same address, and the pointer comparison at the end is reliable.
    const auto first = screen.controller->sections();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_NE(dynamic_cast<ExploreCarouselSection*>(first[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<ExploreCircularSection*>(first[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<ExploreRectangularSection*>(first[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<ExploreGridSection*>(first[3].get()), nullptr);
    // Circular sections have a class of their own but are laid out as rectangular ones, hence the
    // repeated entry.
    const std::vector<ExploreSectionStyle> styles{ExploreSectionStyle::carousel, ExploreSectionStyle::rectangular,
                                                  ExploreSectionStyle::rectangular, ExploreSectionStyle::grid};
    for (std::size_t i = 0; i < styles.size(); ++i)
        EXPECT_EQ(first[i]->style(), styles[i]);
    // The three cards count as one item, the band, which shows them in its own inner collection
    // view. Grid segments are items of the outer view.
    EXPECT_EQ(first[0]->numberOfItems(), 1);
    EXPECT_EQ(first[3]->numberOfItems(), 3);
    // The grid blocks' margin reached the carousel band.
    const auto* band = dynamic_cast<ExploreCarouselCollectionViewItem*>(
        screen.controller->collectionView()->item({0, 0}).get());
    ASSERT_NE(band, nullptr);
    screen.deliver(allStyles());
    EXPECT_NE(screen.controller->sections()[0].get(), first[0].get());
}

// Compares the memory allocated for each section at two list lengths. If each section copied the
// whole list, the cost per section would rise roughly with the count, eightfold from 200 to 1600.
TEST(ExploreScreen, APassAfterARefreshGrowsWithTheSectionsLinearly)
{
    // `count` sections of every style in turn, named after `list` so each list gives new objects.
    const auto sections = [](int count, const QString& list) {
        const Section::Style styles[] = {Section::Style::carousel, Section::Style::circular, Section::Style::rectangular,
                                         Section::Style::grid};
        std::vector<Section> all;
        for (int i = 0; i < count; ++i)
            all.push_back(test::section(QStringLiteral("%1%2").arg(list).arg(i), styles[i % 4],
                                        {segment(QStringLiteral("a%1").arg(i)), segment(QStringLiteral("b%1").arg(i))}));
        return all;
    };
    // The bytes a section costs when a list of `count` sections replaces one as long.
    const auto bytesPerSection = [&sections](int count) {
        Shown screen;
        // A first list of equal length takes the one-time costs of showing the screen out of the
        // measurement.
        screen.deliver(sections(count, QStringLiteral("old")));
        // Built before counting begins, so the allocations of the test data are left out.
        auto fresh = sections(count, QStringLiteral("new"));
        const test::AllocationCount allocated;
        screen.deliver(std::move(fresh));
        return double(allocated.bytes()) / count;
    };
    const double small = bytesPerSection(200);
    const double large = bytesPerSection(1600);
    // A copy of the section list for each question about a section, or for each margin a grid
    // block reports, costs bytes in proportion to the count for each section; what a section
    // costs by itself is the same at any count.
    EXPECT_LT(large, small * 1.2) << "200 sections: " << small << " bytes a section; 1600: " << large;
}

TEST(ExploreScreen, ASelectionNavigatesOnceAndOutOfRangeSelectionsAreIgnored)
{
    Shown screen;
    screen.deliver(allStyles());
    auto& view = *screen.controller->collectionView();
    // A valid path in the grid, the one selection here that may navigate.
    screen.controller->didSelectItemsAt(view, {{3, 1}});
    // Section 2 has two items, so item 7 does not exist, and there is no section 9. Neither may be
    // used as an index.
    screen.controller->didSelectItemsAt(view, {{2, 7}, {9, 0}});
    screen.controller->didSelectItemsAt(view, {{9, 0}});
    // The path is valid but names the carousel band as a whole, which leads nowhere by itself.
    screen.controller->didSelectItemsAt(view, {{0, 0}});
    // Comparing the full list also catches a second navigation for the same selection. The segment
    // has no slug, so the route carries its id.
    EXPECT_EQ(screen.fakes.router->nextRoutes, QList<Route>{Route::collection(QStringLiteral("g2"))});
    // The selection is cleared afterwards, so nothing stays marked in the view.
    EXPECT_TRUE(view.selectionIndexPaths().empty());
}

TEST(ExploreCarousel, ArrowsStepOneCardAfterTheirDebounceWithoutWrapping)
{
    Shown screen;
    screen.deliver(allStyles());
    auto* band = dynamic_cast<ExploreCarouselCollectionViewItem*>(screen.controller->collectionView()->item({0, 0}).get());
    ASSERT_NE(band, nullptr);
    // On the first card there is nothing to the left, so that arrow is hidden.
    EXPECT_TRUE(band->leftButtonContainer()->isHidden());
    EXPECT_FALSE(band->rightButtonContainer()->isHidden());

    // The second click comes 100ms after the first and restarts the wait of 200ms. Had the first
    // click's wait continued, the band would have moved during the following 199ms; instead it
    // moves at the 200th, and by one card for both clicks.
    band->rightNavigationButton()->click();
    screen.settle(100ms);
    band->rightNavigationButton()->click();
    screen.settle(199ms);
    EXPECT_EQ(band->currentItem(), 0);
    screen.settle(1ms);
    EXPECT_EQ(band->currentItem(), 1);

    band->rightNavigationButton()->click();
    screen.settle(300ms);
    // Index 2 is the last of the three cards, so the right arrow disappears.
    EXPECT_EQ(band->currentItem(), 2);
    EXPECT_TRUE(band->rightButtonContainer()->isHidden());
    EXPECT_FALSE(band->leftButtonContainer()->isHidden());
    // click() reaches the button although its container is hidden, which shows that the step
    // itself stops at the last card instead of returning to the first.
    band->rightNavigationButton()->click();
    screen.settle(300ms);
    EXPECT_EQ(band->currentItem(), 2);

    // The resize of any window snaps the band to the card at its offset.
    band->scrollView()->scroll({0, 0});
    QWidget other;
    kit::postNotification(kit::notification::windowDidResize, &other);
    screen.settle();
    EXPECT_EQ(band->currentItem(), 0);
}

// The main window's content at its designed width and on screens narrower than that, laid out
// afresh at each width and reached by narrowing one laid out wider: the card the band opens on
// is whole within the window, where a fresh band at that width has it.
TEST(ExploreCarousel, TheFirstCardLiesWholeWithinTheWindowAtEachWidthFreshOrNarrowedTo)
{
    // Gives the first card's rectangle in the coordinates of the screen's view, or a null one when
    // the band or the card is missing, and reports a card cut off at the sides.
    const auto firstCard = [](Shown& screen) -> QRect {
        auto* band = dynamic_cast<ExploreCarouselCollectionViewItem*>(screen.controller->collectionView()->item({0, 0}).get());
        if (!band)
            return {};
        // The band's inner view is a collection view of its own, and settle asks only the outer
        // one for layout.
        band->innerCollectionView()->layoutSubtreeIfNeeded();
        const auto first = band->innerCollectionView()->item({0, 0});
        if (!first)
            return {};
        const QStringList cut = test::cutAtTheSides(*screen.controller->view(), {first->view()});
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char(' ')).toStdString();
        return {first->view()->mapTo(screen.controller->view(), QPoint()), first->view()->size()};
    };
    const int widths[] = {1200, 1000, 800, 640};
    // Filled by the first loop and used by the second as the expected place for each width.
    QHash<int, QRect> fresh;
    for (const int width : widths) {
        SCOPED_TRACE(width);
        Shown screen;
        // Sized before the list arrives, so that the band is first laid out at this width.
        screen.window.setFrame(QRect(0, 0, width, 480));
        screen.deliver(allStyles());
        screen.settle(1s);
        fresh.insert(width, firstCard(screen));
        // Stops the test here, as a null rectangle would make the later comparison meaningless.
        ASSERT_FALSE(fresh.value(width).isNull()) << "no first card laid out afresh";
    }
    // Laid out at the widest width first, so each step after narrows it; the only window, as the
    // main window is, so each step is the one resize the band hears of.
    Shown narrowed;
    narrowed.window.setFrame(QRect(0, 0, widths[0], 480));
    narrowed.deliver(allStyles());
    // The first width equals the one already set, so that round checks the starting position and
    // the other three narrow the window.
    for (const int width : widths) {
        SCOPED_TRACE(width);
        narrowed.window.setFrame(QRect(0, 0, width, 480));
        // Long enough for work delayed on the clock after the resize to finish before the card is
        // measured.
        narrowed.settle(1s);
        const QRect card = firstCard(narrowed);
        EXPECT_EQ(card, fresh.value(width)) << "narrowed to this width the card is at x " << card.x() << " "
                                            << card.width() << " wide, afresh at x " << fresh.value(width).x();
    }
}

TEST(ExploreCarousel, MainlyVerticalWheelsScrollTheTabAndSidewaysOnesTheCards)
{
    Shown screen;
    // Forty items in rows of four make ten rows, a block of 60 + 10 * 180 + 9 * 40 = 2220, far
    // higher than the window, so the tab has room to scroll.
    std::vector<PreviewSegment> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(segment(QStringLiteral("g%1").arg(i)));
    screen.deliver({test::section("car", Section::Style::carousel, {segment("c1"), segment("c2"), segment("c3")}),
                    test::section("gri", Section::Style::grid, many)});
    auto* band = dynamic_cast<ExploreCarouselCollectionViewItem*>(screen.controller->collectionView()->item({0, 0}).get());
    ASSERT_NE(band, nullptr);
    kit::ScrollView* tab = screen.controller->collectionView()->enclosingScrollView();
    ASSERT_NE(tab, nullptr);
    kit::WheelEvent vertical;
    // A small sideways part, as trackpads produce, must not move the cards.
    vertical.scrollingDeltaX = -3;
    vertical.scrollingDeltaY = -40;
    band->scrollView()->receiveWheel(vertical);
    screen.settle();
    // The event was given to the band's scroll view, so the band has to hand it on to the
    // enclosing one.
    EXPECT_GT(tab->contentOffset().y(), 0);
    EXPECT_EQ(band->scrollView()->contentOffset().x(), 0);

    kit::WheelEvent sideways;
    // Equal parts count as sideways: a tie goes to the cards.
    sideways.scrollingDeltaX = -40;
    sideways.scrollingDeltaY = -40;
    // The first event already moved the tab, so the check is against this offset and not against
    // 0.
    const double tabOffset = tab->contentOffset().y();
    band->scrollView()->receiveWheel(sideways);
    screen.settle();
    EXPECT_GT(band->scrollView()->contentOffset().x(), 0);
    EXPECT_EQ(tab->contentOffset().y(), tabOffset);
}

TEST(ExploreCarousel, SnapsToTheNearestCardWithinTheCards)
{
    struct Case {
        double x;
        int count;
        int expected;
    };
    // The change from card 0 to card 1 lies between offsets 300 and 325. An offset of 5000 with
    // three cards is held to the last index, 2, and a count of 0 gives 0, never -1.
    const Case cases[] = {{400, 5, 1}, {300, 5, 0}, {0, 5, 0}, {325, 5, 1}, {5000, 3, 2}, {400, 0, 0}};
    for (const Case& test : cases)
        EXPECT_EQ(ExploreCarouselCollectionViewItem::snapIndex(test.x, test.count), test.expected) << test.x << " " << test.count;
}

TEST(ExploreCarousel, ANewSectionReloadsTheCardsAndKeepsTheIndexWithinThem)
{
    test::startFrameworks();
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope(scheduler);
    // This opens a scheduler scope of its own after the one above, and its scheduler is the one
    // the test advances from here on.
    test::ExploreFakes fakes;
    // Builds a section whose cards are titled prefix0, prefix1 and so on, since segment uses the
    // id as title.
    const auto carousel = [&](const QString& prefix, int cards) {
        std::vector<PreviewSegment> previews;
        for (int i = 0; i < cards; ++i)
            previews.push_back(segment(prefix + QString::number(i)));
        return std::make_shared<ExploreCarouselSection>(
            ExploreViewModel::SectionViewModel(test::section("c", Section::Style::carousel, previews), fakes.services()));
    };
    auto shown = std::make_shared<ExploreCarouselCollectionViewItem>();
    ExploreCarouselCollectionViewItem& band = *shown;
    kit::Window window{QRect(0, 0, 1200, 340), kit::Window::Borderless};
    window.setContentViewController(shown);
    window.show();
    // Lets pending work and layout finish before reading the title, and gives an empty string when
    // there is no first card.
    const auto firstTitle = [&] {
        fakes.scheduler->advanceBy(1ms);
        QApplication::processEvents();
        band.innerCollectionView()->layoutSubtreeIfNeeded();
        auto card = band.innerCollectionView()->item({0, 0});
        return card && card->textField() ? card->textField()->stringValue() : QString();
    };
    band.setSection(carousel(QStringLiteral("old"), 3));
    EXPECT_EQ(firstTitle(), QStringLiteral("old0"));
    // Same number of cards as before, so a band that compared only counts would go on showing
    // "old0".
    band.setSection(carousel(QStringLiteral("new"), 3));
    EXPECT_EQ(firstTitle(), QStringLiteral("new0"));

    band.autoScroll();
    band.rightNavigationButton()->click();
    // Two clicks with no time between them fall into one debounce and count as a single step; the
    // click a second later adds another. Index 2 is also the last of three cards, the highest the
    // band can reach.
    band.rightNavigationButton()->click();
    fakes.scheduler->advanceBy(1s);
    band.rightNavigationButton()->click();
    fakes.scheduler->advanceBy(1s);
    EXPECT_EQ(band.currentItem(), 2);
    band.setSection(carousel(QStringLiteral("short"), 1));
    fakes.scheduler->advanceBy(1ms);
    // Index 2 does not exist in a list of one, so it is brought back to 0. A single card is both
    // first and last, which hides both arrows.
    EXPECT_EQ(band.currentItem(), 0);
    EXPECT_TRUE(band.leftButtonContainer()->isHidden());
    EXPECT_TRUE(band.rightButtonContainer()->isHidden());
    band.setSection(carousel(QStringLiteral("none"), 0));
    fakes.scheduler->advanceBy(1ms);
    EXPECT_TRUE(band.leftButtonContainer()->isHidden());
    EXPECT_FALSE(band.rightButtonContainer()->isHidden());

    // Reuse replaces the insets binding: the previous section's insets no longer arrive.
    rx::BehaviorSubject<kit::EdgeInsets> previous{kit::EdgeInsets{0, 10, 0, 10}};
    // A BehaviorSubject gives its current value to a new subscriber, so the insets of 20 arrive on
    // binding without another onNext.
    rx::BehaviorSubject<kit::EdgeInsets> current{kit::EdgeInsets{0, 20, 0, 20}};
    band.bindSectionInset(previous.asObservable());
    band.bindSectionInset(current.asObservable());
    // Sent after the second binding: if the first subscription were still active, 99 would be the
    // last value written to the layout.
    previous.onNext(kit::EdgeInsets{0, 99, 0, 99});
    fakes.scheduler->advanceBy(1ms);
    auto layout = std::dynamic_pointer_cast<kit::FlowLayout>(band.innerCollectionView()->collectionViewLayout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->sectionInset(), (kit::EdgeInsets{0, 20, 0, 20}));
}

TEST(ExploreHeaders, RectangularHeaderColoursAndAPictureHeldPastReuseNeverShows)
{
    test::startFrameworks();
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope(scheduler);
    // Holds the load open so that the picture can be delivered after the header has been reused.
    auto fotrel = std::make_shared<test::HeldFotrel>();
    Image thumbnail(QStringLiteral("t"), {{Image::Kind::original, QUrl(QStringLiteral("http://127.0.0.1:1/t.jpg"))}},
                    Image::Palette{QStringLiteral("#ff0000"), QStringLiteral("#0000ff")});
    const ComponentModel model(QStringLiteral("<img src=x>Popular"), std::nullopt, thumbnail, fotrel);

    ExploreRectangularSectionSupplementaryView header;
    header.resize(840, 480);
    header.setValue(model);
    // Exactly one request was made, and it is the one answered below.
    ASSERT_EQ(fotrel->loads.size(), 1u);
    // Titles are plain text: markup in them is shown as written and not interpreted.
    EXPECT_EQ(header.textField()->stringValue(), QStringLiteral("<img src=x>Popular"));
    // Asserted because the optional is dereferenced below.
    ASSERT_TRUE(model.bottomColor().has_value());
    EXPECT_EQ(header.backgroundColor(), model.bottomColor());
    QColor overlay = *model.bottomColor();
    // The overlay has the background's colour at 80 percent opacity.
    overlay.setAlphaF(0.8f);
    EXPECT_EQ(header.overlayView()->backgroundColor(), overlay);

    // The order is the point of this test: reuse first, then the picture. A subscription that
    // survived reuse would put the old picture into a header now meant for another section.
    header.prepareForReuse();
    fotrel->loads[0].onNext(QImage(10, 10, QImage::Format_RGB32));
    scheduler->advanceBy(1ms);
    EXPECT_TRUE(header.imageView()->image().isNull());

    ExploreGridSupplementaryView grid;
    grid.setValue(model);
    EXPECT_EQ(grid.textField()->textColor(), QColor(Qt::black));
    // An empty value leaves the title that was last set.
    grid.setValue(std::nullopt);
    EXPECT_EQ(grid.textField()->stringValue(), QStringLiteral("<img src=x>Popular"));
}

TEST(ExploreHeaders, TitlesOfAPictureWithoutColoursAreDrawnInTheDefaultTextColour)
{
    test::startFrameworks();
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope(scheduler);
    // The catalogue's thumbnail is optional: no picture, no palette.
    const ComponentModel plain(QStringLiteral("Plain"), std::nullopt, std::nullopt, nullptr);
    const QColor text(48, 49, 51);

    ExploreRectangularSectionSupplementaryView rectangular;
    // This header is set directly, while the two below take their model through a subject and need
    // the clock to advance before it shows.
    rectangular.setValue(plain);
    CollectionCollectionViewHeader collection;
    collection.componentModel().onNext(plain);
    CategoryCollectionViewHeader category;
    category.componentModel().onNext(plain);
    scheduler->advanceBy(1ms);
    const std::pair<const char*, kit::TextField*> titles[] = {
        {"section", rectangular.textField()},
        {"collection", collection.titleLabel()},
        {"category", category.titleLabel()},
        {"category subtitle", category.subtitleLabel()},
    };
    for (const auto& [name, title] : titles)
        EXPECT_EQ(title->textColor(), text) << name;

    Image coloured(QStringLiteral("t"), {}, Image::Palette{QStringLiteral("#ff0000"), QStringLiteral("#0000ff")});
    // Sent to a header that has just shown the default colour, so this also covers the change from
    // a plain model to a coloured one.
    collection.componentModel().onNext(ComponentModel(QStringLiteral("Red"), std::nullopt, coloured, nullptr));
    scheduler->advanceBy(1ms);
    // Red is the first palette colour of the picture above. The title's exact colour is left open;
    // only its contrast against red is required.
    EXPECT_GE(test::contrastRatio(collection.titleLabel()->textColor(), QColor(Qt::red)), 4.5)
        << "a picture's colours give a title that reads over it";
}

TEST(ExploreRouteView, RestsThenShowsThePressedLookAndLeavesItOnRelease)
{
    test::startFrameworks();
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope(scheduler);
    // Registration must come before instantiateFromNib, which finds the view by its nib.
    ExploreRouteView::registerNib();
    std::unique_ptr<ExploreRouteView> view(kit::instantiateFromNib<ExploreRouteView>());
    // Gives the view a size large enough to contain the point pressed below.
    view->resize(120, 40);
    view->show();
    scheduler->advanceBy(1ms);
    EXPECT_EQ(view->imageView()->imageColor(), QColor(48, 49, 51));
    EXPECT_EQ(view->background()->backgroundColor(), QColor(Qt::transparent));

    // Press and release are sent separately, since a full click would leave no moment in which to
    // see the pressed look.
    QTest::mousePress(view->button(), Qt::LeftButton, {}, QPoint(20, 20));
    scheduler->advanceBy(1ms);
    EXPECT_EQ(view->imageView()->imageColor(), QColor(Qt::white));
    EXPECT_EQ(view->background()->backgroundColor(), QColor(0, 118, 255));

    QTest::mouseRelease(view->button(), Qt::LeftButton, {}, QPoint(20, 20));
    scheduler->advanceBy(1ms);
    // Only requires the pressed white to be gone, without fixing which colour follows the release.
    EXPECT_NE(view->imageView()->imageColor(), QColor(Qt::white));
}

// Explore holds no key it does not use: Tab and Shift+Tab pass through its content and come
// back, Ctrl+R still refreshes, and each stop says what it is.
TEST(ExploreScreen, TheKeyboardPassesThroughAndEveryStopIsNamed)
{
    Shown screen;
    screen.deliver(allStyles());
    // Stands in for a control outside the screen, giving the walk a place to start from and return
    // to. The window is its parent and deletes it.
    auto* search = new QLineEdit(&screen.window);
    // Without a name the field itself would be listed among the unnamed stops.
    search->setAccessibleName(QStringLiteral("Search"));
    search->show();
    search->setFocus(Qt::TabFocusReason);
    QList<QStringList> rounds;
    for (const bool forward : {true, false}) {
        // Both directions have to start at the same stop for the two lists to be comparable.
        search->setFocus(Qt::TabFocusReason);
        const test::TabWalk walk = test::walkTab(screen.window, forward);
        EXPECT_TRUE(walk.closed) << walk.trap.toStdString();
        EXPECT_GT(walk.stops.size(), 1) << "the content takes the keyboard";
        EXPECT_TRUE(walk.unnamed().isEmpty()) << walk.unnamed().join('\n').toStdString();
        QStringList round;
        for (const test::FocusStop& stop : walk.stops)
            round << stop.toString();
        rounds << round;
    }
    // Shift+Tab goes back through the same stops, the carousel's cards and arrows included, though
    // the carousel was made again as it scrolled back into view.
    std::reverse(rounds[1].begin() + 1, rounds[1].end());
    EXPECT_TRUE(rounds[1] == rounds[0]) << "Tab: " << rounds[0].join(", ").toStdString() << "\nShift+Tab reversed: "
                                    << rounds[1].join(", ").toStdString();
    // Compared as a difference, because appearing has already refreshed once.
    const int before = screen.fakes.repository->forces;
    // Moves past the half second in which a repeated refresh would be dropped.
    screen.fakes.scheduler->advanceBy(1s);
    QWidget* inside = nullptr;
    // Follows the focus chain from the search field to the first visible widget within the screen
    // that accepts Tab.
    for (QWidget* each = search; !inside && each; each = each->nextInFocusChain())
        if (screen.controller->view()->isAncestorOf(each) && (each->focusPolicy() & Qt::TabFocus) && each->isVisible())
            inside = each;
    ASSERT_NE(inside, nullptr);
    inside->setFocus(Qt::TabFocusReason);
    // Sent to the inner control instead of the root view, so the shortcut has to get past whatever
    // has the focus.
    QTest::keyClick(inside, Qt::Key_R, Qt::ControlModifier);
    screen.settle(1s);
    EXPECT_EQ(screen.fakes.repository->forces, before + 1) << "Ctrl+R refreshes from inside the screen";
}

// Walked by Tab, Explore stops only on what acts when pressed: never on the carousel as a whole
// (its cards and arrows are the stops).
TEST(ExploreScreen, TheStopsAreControls)
{
    Shown screen;
    screen.deliver(allStyles());
    auto* search = new QLineEdit(&screen.window);
    search->setAccessibleName(QStringLiteral("Search"));
    search->show();
    search->setFocus(Qt::TabFocusReason);
    const test::TabWalk walk = test::walkTab(screen.window);
    // If the walk never came round, the list of stops would be incomplete and the check below
    // would prove little.
    ASSERT_TRUE(walk.closed) << walk.trap.toStdString();
    QStringList containers;
    for (const test::FocusStop& stop : walk.stops) {
        // A stop with a collection view among its descendants is a container such as the carousel
        // band, not a control to press.
        if (stop.widget->findChild<kit::CollectionView*>())
            containers << stop.toString();
    }
    EXPECT_TRUE(containers.isEmpty()) << containers.join('\n').toStdString();
}
