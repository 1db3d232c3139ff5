/*
 * Checks with real mouse clicks where the titles and items of Explore lead, and that the screens
 * they open show their data and can be left again. Each case builds its own window, pushes
 * sections through the repository fake, settles, clicks, and settles again before it reads the
 * requests and routes the window has recorded. A screen opened by a click gets its data from a
 * second push, made after the click through another subject of the same fake.
 */
#include "CatalogueWindowFixture.h"

#include "screens/explore/CategoryListViewController.h"
#include "screens/explore/CategoryViewController.h"
#include "screens/explore/CollectionViewController.h"
#include "screens/explore/ExploreGridSupplementaryView.h"
#include "screens/explore/ExploreRectangularSectionSupplementaryView.h"
#include "screens/explore/ExploreSectionViewController.h"
#include "UI/FlatButton.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using test::segment;

namespace {

// Two segments here and two in categories(), so a single expected count of 2 serves both kinds of
// opened screen.
std::vector<PreviewSegment> collections()
{
    return {segment("mountains", SegmentType::collection), segment("lights", SegmentType::collection)};
}

std::vector<PreviewSegment> categories()
{
    return {segment("nature", SegmentType::category), segment("cities", SegmentType::category)};
}

// Explore over one section of each titled style; the header of section `index` is returned.
QWidget* exploreHeader(test::CatalogueWindow& window, int index)
{
    // The order of this list gives the indexes that the tests use: 0 is the circular section, 1
    // the rectangular one, 2 the grid.
    window.repository().sectionEvents.onNext(rx::Event<std::vector<Section>>::next({
        Section("categories", Section::Style::circular, QStringLiteral("Categories"), std::nullopt, 0, std::nullopt, categories()),
        Section("popular", Section::Style::rectangular, QStringLiteral("Popular"), std::nullopt, 1, std::nullopt, collections()),
        Section("all", Section::Style::grid, QStringLiteral("All collections"), std::nullopt, 2, std::nullopt, collections()),
    }));
    window.settle();
    auto* explore = window.top()->view()->findChild<kit::CollectionView*>("collectionView");
    // A missing collection view gives null, which the tests assert against before they go on.
    return explore ? explore->supplementaryView(kit::elementKindSectionHeader, {index, 0}) : nullptr;
}

kit::TextField* titleOf(QWidget& header)
{
    // The two header classes that carry a title are tried in turn. Any other class gives null,
    // which the callers turn into a failed assertion.
    if (auto* rectangular = dynamic_cast<ExploreRectangularSectionSupplementaryView*>(&header))
        return rectangular->textField();
    if (auto* grid = dynamic_cast<ExploreGridSupplementaryView*>(&header))
        return grid->textField();
    return nullptr;
}

// Clicks the title of the Explore section `index`, where a click on it leads.
void openTitle(test::CatalogueWindow& window, int index)
{
    auto* explore = window.top()->view()->findChild<kit::CollectionView*>("collectionView");
    // A failed assertion ends only this helper, so the caller has to check the route afterwards to
    // notice that no click was made.
    ASSERT_NE(explore, nullptr);
    QWidget* header = explore->supplementaryView(kit::elementKindSectionHeader, {index, 0});
    ASSERT_NE(header, nullptr);
    kit::TextField* title = titleOf(*header);
    ASSERT_NE(title, nullptr);
    // Six pixels from the left edge lies on the text. The middle of a wide field could lie beside
    // it, where a click opens nothing.
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(6, title->height() / 2));
    window.settle();
}

} // namespace

TEST(ExploreTitles, ASectionsTitleOpensItsScreenAndTheCategoriesTitleTheCategoryList)
{
    // Section 0 leads to the category list, the others to a route made from their own id, so the
    // ids here have to match those that exploreHeader pushes.
    const struct {
        int section;
        Route route;
    } cases[] = {
        {0, Route::categories()},
        {1, Route::section(QStringLiteral("popular"))},
        {2, Route::section(QStringLiteral("all"))},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.section);
        // A new window for each case starts with no requests, so the counts below are absolute: 0
        // after the click beside the text, 1 after the click on it.
        test::CatalogueWindow window;
        QWidget* header = exploreHeader(window, each.section);
        ASSERT_NE(header, nullptr);
        kit::TextField* title = titleOf(*header);
        ASSERT_NE(title, nullptr);

        // Beside the text, on the title's line, a click leads nowhere.
        QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(title->width() - 2, title->height() / 2));
        window.settle();
        EXPECT_EQ(window.requests.size(), 0u);

        QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(6, title->height() / 2));
        window.settle();
        ASSERT_EQ(window.requests.size(), 1u);
        EXPECT_EQ(window.requests.back(), each.route);
        EXPECT_EQ(window.routes.back(), each.route);

        if (each.route == Route::categories()) {
            ASSERT_NE(dynamic_cast<CategoryListViewController*>(window.top().get()), nullptr);
            window.repository().categoryListEvents.onNext(rx::Event<std::vector<PreviewSegment>>::next(categories()));
        } else {
            ASSERT_NE(dynamic_cast<ExploreSectionViewController*>(window.top().get()), nullptr);
            // The section takes its id from the route but is called "Popular" in both cases, also
            // for "all". That is why the heading check at the end needs only two expected titles.
            window.repository().sectionByIdEvents.onNext(rx::Event<Section>::next(
                Section(each.route.id, Section::Style::rectangular, QStringLiteral("Popular"), std::nullopt, 1, std::nullopt,
                        collections())));
        }
        window.settle();
        // Looked up by type alone, so one lookup serves both the category list and the section
        // screen.
        auto* grid = window.top()->view()->findChild<kit::CollectionView*>();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->numberOfItems(0), 2);
        test::expectEveryShownCellComplete(*window.top()->view(), "the opened screen");
        auto* heading = grid->supplementaryView(kit::elementKindSectionHeader, {0, 0});
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->findChild<kit::TextField*>("titleLabel")->stringValue(),
                  each.route == Route::categories() ? QStringLiteral("Categories") : QStringLiteral("Popular"));
    }
}

TEST(ExploreTitles, TheCategoryListAndASectionScreenGoBackWithBackAfterAScreenThatCloses)
{
    // Section 0 opens the category list and section 1 a section screen, the two kinds of screen
    // whose button is checked.
    for (const int section : {0, 1}) {
        SCOPED_TRACE(section);
        test::CatalogueWindow window;
        ASSERT_NE(exploreHeader(window, section), nullptr);
        // The same button widget serves the whole test; only its title changes, from "Close" over
        // the search to "Back" over the opened screen.
        auto* button = window.window().findChild<FlatButton*>("backButton");
        ASSERT_NE(button, nullptr);
        // A search is closed with its Close, back to Explore.
        QTest::mouseClick(&window.editor(), Qt::LeftButton);
        QTest::keyClicks(&window.editor(), "sky");
        window.settle();
        ASSERT_TRUE(window.routes.back().is(Route::Kind::search));
        ASSERT_EQ(button->title(), QStringLiteral("Close"));
        // The search has to be left first, so that Explore is on top again when openTitle looks
        // for its collection view.
        window.back();
        ASSERT_EQ(window.routes.back(), Route::explore());

        openTitle(window, section);
        ASSERT_EQ(window.routes.back(), section == 0 ? Route::categories() : Route::section(QStringLiteral("popular")));
        EXPECT_TRUE(button->isVisible());
        // A "Close" left over from the search would be caught here, as the button is visible in
        // both states.
        EXPECT_EQ(button->title(), QStringLiteral("Back"));
    }
}

TEST(ExploreSectionScreen, AnItemOpensWhatTheSameItemOpensOnExplore)
{
    // One collection and one category, so the two items have to lead to routes of different kinds,
    // and code that ignored the type would fail on one of them.
    const std::vector<PreviewSegment> previews = {segment("mountains", SegmentType::collection),
                                                  segment("nature", SegmentType::category)};
    const auto clickOn = [](kit::CollectionViewItem& item, bool onTitle) {
        // The cast gives both arms of the conditional a common type; a text field and an image
        // view pointer have none by themselves.
        QWidget* part = onTitle ? static_cast<QWidget*>(item.textField()) : item.imageView();
        ASSERT_NE(part, nullptr);
        QTest::mouseClick(part, Qt::LeftButton, {}, part->rect().center());
    };
    // Two styles, two items and two parts of an item make 8 runs, each in a window of its own.
    for (const Section::Style style : {Section::Style::circular, Section::Style::rectangular}) {
        for (int index = 0; index < int(previews.size()); ++index) {
            for (const bool onTitle : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, item %2, %3")
                                 .arg(toString(style))
                                 .arg(index)
                                 .arg(onTitle ? QStringLiteral("title") : QStringLiteral("picture"))
                                 .toStdString());
                test::CatalogueWindow window;
                const Section popular(QStringLiteral("popular"), style, QStringLiteral("Popular"), std::nullopt, 0,
                                      std::nullopt, previews);
                window.repository().sectionEvents.onNext(rx::Event<std::vector<Section>>::next({popular}));
                window.settle();
                auto* explore = window.top()->view()->findChild<kit::CollectionView*>("collectionView");
                ASSERT_NE(explore, nullptr);
                auto onExplore = explore->item({0, index});
                ASSERT_NE(onExplore, nullptr);
                clickOn(*onExplore, onTitle);
                window.settle();
                ASSERT_EQ(window.requests.size(), 1u);
                // What Explore asks for becomes the measure for the section screen. It is also
                // compared with a fixed route, so two screens that agree on a wrong one cannot
                // pass.
                const Route expected = window.requests.back();
                EXPECT_EQ(expected, index == 0 ? Route::collection(QStringLiteral("mountains"))
                                               : Route::category(QStringLiteral("nature")));
                window.back();

                // The collection view found before the click is used again after going back, which
                // relies on Explore's view being kept while another screen covers it.
                QWidget* header = explore->supplementaryView(kit::elementKindSectionHeader, {0, 0});
                ASSERT_NE(header, nullptr);
                kit::TextField* title = titleOf(*header);
                ASSERT_NE(title, nullptr);
                QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(6, title->height() / 2));
                window.settle();
                ASSERT_NE(dynamic_cast<ExploreSectionViewController*>(window.top().get()), nullptr);
                // The very section that Explore showed is pushed again, so a different route could
                // not be put down to different data.
                window.repository().sectionByIdEvents.onNext(rx::Event<Section>::next(popular));
                window.settle();
                auto* grid = window.top()->view()->findChild<kit::CollectionView*>("collectionView");
                ASSERT_NE(grid, nullptr);
                auto onSection = grid->item({0, index});
                ASSERT_NE(onSection, nullptr);
                // The list already holds the steps made on Explore, so the count is taken anew and
                // only the next click is measured.
                const std::size_t before = window.requests.size();
                clickOn(*onSection, onTitle);
                window.settle();
                ASSERT_EQ(window.requests.size(), before + 1);
                EXPECT_EQ(window.requests.back(), expected)
                    << window.requests.back().name().toStdString() << " in place of " << expected.name().toStdString();
                EXPECT_EQ(window.routes.back(), expected);
                if (expected.is(Route::Kind::collection))
                    EXPECT_NE(dynamic_cast<CollectionViewController*>(window.top().get()), nullptr);
                else
                    EXPECT_NE(dynamic_cast<CategoryViewController*>(window.top().get()), nullptr);
                // The section screen now lies under the one it opened, and the click must not have
                // left its item selected.
                EXPECT_TRUE(grid->selectionIndexPaths().empty());
            }
        }
    }
}
