/*
 * Runs the Explore view models against fake services and checks what they publish, how often they
 * ask the repository and which routes they open. Apart from the component model test, each test
 * builds the fakes, then a model on their services, subscribes with drive, and pushes input
 * through the fakes' subjects or the model's own. The virtual scheduler is advanced by 1 ms before
 * streamed results are compared, so no test waits on real time. Taps are plain calls on the
 * published values, and their routes are read straight from the fake router.
 */
#include "ExploreFixture.h"
#include "screens/explore/ComponentModels.h"
#include "screens/explore/ExploreSectionViewModel.h"
#include "screens/explore/ExploreViewModel.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using test::segment;

using Sections = std::vector<Section>;

// Each case lists the whole sequence of values, not just the last one, so a repeated or missing
// emission fails too. The value is "hidden": an empty catalogue gives false, which means the
// placeholder is visible.
TEST(ExploreViewModel, PlaceholderFollowsTheLastDeliveredCatalogue)
{
    struct Case {
        const char* name;
        std::vector<rx::Event<Sections>> events;
        std::vector<bool> expected;
    };
    const Sections one{test::section("s", Section::Style::grid, {})};
    const Case cases[] = {
        {"true before anything arrives", {}, {true}},
        {"an empty catalogue shows it", {rx::Event<Sections>::next({})}, {true, false}},
        {"sections hide it again", {rx::Event<Sections>::next({}), rx::Event<Sections>::next(one)}, {true, false, true}},
        {"a failed download changes nothing",
         {rx::Event<Sections>::next({}), rx::Event<Sections>::error(std::make_exception_ptr(std::runtime_error("x")))},
         {true, false}},
    };
    for (const Case& test : cases) {
        test::ExploreFakes fakes;
        ExploreViewModel model(fakes.services());
        std::vector<bool> seen;
        // Declared after the model and the vector, so it is destroyed first and the subscription
        // ends before the things it uses go away.
        rx::DisposeBag bag;
        model.isPlaceholderHidden().drive([&seen](bool hidden) { seen.push_back(hidden); }).disposed(bag);
        // Lets the initial true arrive before any event is pushed; advancing after every event as
        // well keeps each one's effect a separate entry.
        fakes.scheduler->advanceBy(1ms);
        for (const auto& event : test.events) {
            fakes.repository->sectionEvents.onNext(event);
            fakes.scheduler->advanceBy(1ms);
        }
        EXPECT_EQ(seen, test.expected) << test.name;
    }
}

// Forces add up from two sources: being reachable, at creation or by a later report of true, and
// each refresh. For example, online at creation followed by a report of false stays at 1, while
// offline with two refreshes gives 2.
TEST(ExploreViewModel, ForcesADownloadOnEachRefreshAndEachReachableReport)
{
    struct Case {
        const char* name;
        bool reachableAtCreation;
        std::vector<bool> reports;
        int refreshes;
        int expectedForces;
    };
    const Case cases[] = {
        {"reachable at creation: one at once", true, {}, 0, 1},
        {"offline at creation: none", false, {}, 0, 0},
        {"back online: one", false, {true}, 0, 1},
        {"going offline forces nothing", true, {false}, 0, 1},
        {"each refresh passes on", false, {}, 2, 2},
    };
    for (const Case& test : cases) {
        test::ExploreFakes fakes(test.reachableAtCreation);
        ExploreViewModel model(fakes.services());
        // The reachability read at creation counts, not the one at subscription.
        fakes.reachability->setReachable(test.reachableAtCreation);
        rx::DisposeBag bag;
        model.sections().drive([](const auto&) {}).disposed(bag);
        model.isPlaceholderHidden().drive([](bool) {}).disposed(bag);
        for (bool report : test.reports)
            fakes.reachability->setReachable(report);
        for (int i = 0; i < test.refreshes; ++i)
            model.refreshed().onNext({});
        fakes.scheduler->advanceBy(1ms);
        // Both outputs are subscribed, yet the repository is asked for the sections once: they
        // share one upstream, and further downloads are forced through that same call.
        EXPECT_EQ(fakes.repository->sectionsCalls, 1) << test.name;
        EXPECT_EQ(fakes.repository->forces, test.expectedForces) << test.name;
    }
}

TEST(ExploreViewModel, SectionsCarryTheirStyleHeaderAndItemsAndItemsNavigate)
{
    test::ExploreFakes fakes;
    ExploreViewModel model(fakes.services());
    std::vector<ExploreViewModel::SectionViewModel> shown;
    rx::DisposeBag bag;
    model.sections().drive([&shown](const auto& sections) { shown = sections; }).disposed(bag);
    fakes.repository->sectionEvents.onNext(rx::Event<Sections>::next(
        {test::section("a", Section::Style::circular, {segment("cat", SegmentType::category), segment("cln")}, std::nullopt,
                       std::nullopt),
         test::section("b", Section::Style::grid, {}, QStringLiteral("All"), QStringLiteral("Sub"))}));
    fakes.scheduler->advanceBy(1ms);

    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].style(), Section::Style::circular);
    // A section without a title yields an empty string, whereas a missing subtitle stays nullopt.
    EXPECT_EQ(shown[0].componentModel().title(), QString());
    EXPECT_EQ(shown[0].componentModel().subtitle(), std::nullopt);
    EXPECT_EQ(shown[1].componentModel().subtitle(), QStringLiteral("Sub"));
    EXPECT_TRUE(shown[1].items().empty());
    ASSERT_EQ(shown[0].items().size(), 2u);
    // The route follows the segment's type: the category segment opens its category, and the one
    // built with the default type opens a collection, each by its own id.
    shown[0].items()[0].didSelectItem();
    shown[0].items()[1].didSelectItem();
    ASSERT_EQ(fakes.router->nextRoutes.size(), 2);
    EXPECT_EQ(fakes.router->nextRoutes[0], Route::category(QStringLiteral("cat")));
    EXPECT_EQ(fakes.router->nextRoutes[1], Route::collection(QStringLiteral("cln")));
}

// A title leads to the list of categories when the section has segments and all of them are
// categories. One collection among them is enough to open the section's own page instead.
TEST(ExploreViewModel, ATitleOpensTheCategoryListOnlyForASectionOfCategoriesAlone)
{
    test::ExploreFakes fakes;
    ExploreViewModel model(fakes.services());
    std::vector<ExploreViewModel::SectionViewModel> shown;
    rx::DisposeBag bag;
    model.sections().drive([&shown](const auto& sections) { shown = sections; }).disposed(bag);
    fakes.repository->sectionEvents.onNext(rx::Event<Sections>::next(
        {test::section("cats", Section::Style::circular, {segment("a", SegmentType::category), segment("b", SegmentType::category)}),
         test::section("mixed", Section::Style::circular, {segment("a", SegmentType::category), segment("c")}),
         test::section("clns", Section::Style::grid, {segment("c")}),
         test::section("empty", Section::Style::rectangular, {})}));
    fakes.scheduler->advanceBy(1ms);
    ASSERT_EQ(shown.size(), 4u);
    for (const auto& section : shown)
        section.didSelectTitle();
    EXPECT_EQ(fakes.router->nextRoutes,
              (QList<Route>{Route::categories(), Route::section(QStringLiteral("mixed")), Route::section(QStringLiteral("clns")),
                            Route::section(QStringLiteral("empty"))}));
}

// Models compare by value: two built separately from the same preview are equal. The null second
// argument shows that titles and the absence of an image request don't depend on it.
TEST(ComponentModels, EntitiesWithoutPictureGiveModelsWithoutOneAndTwoBuildsAreEqual)
{
    const auto preview = segment("p");
    EXPECT_FALSE(componentModel(preview, nullptr).imageRequest().has_value());
    EXPECT_EQ(componentModel(preview, nullptr), componentModel(preview, nullptr));
    const Category category(segment("c", SegmentType::category, std::nullopt, QStringLiteral("Nature")), {});
    EXPECT_EQ(componentModel(category, nullptr).title(), QStringLiteral("Nature"));
    EXPECT_EQ(componentModel(test::collection("k", 2), nullptr).title(), QStringLiteral("k"));
}

TEST(ExploreSectionViewModel, OnlyTheLatestPictureShowsAndAFailedOneShowsNone)
{
    test::ExploreFakes fakes;
    auto fotrel = std::make_shared<test::HeldFotrel>();
    auto services = fakes.services();
    // Swapped in before the model is built, so the model's loads collect in this object and the
    // test decides when, and in which order, each one is answered.
    services.fotrel = fotrel;
    ExploreSectionViewModel model(QStringLiteral("s"), services);
    std::vector<QSize> pictures;
    std::vector<std::optional<QString>> titles;
    rx::DisposeBag bag;
    model.image().drive([&](const QImage& image) { pictures.push_back(image.size()); }).disposed(bag);
    model.title().drive([&](const std::optional<QString>& title) { titles.push_back(title); }).disposed(bag);
    // Every version carries this same thumbnail, yet each starts a load of its own: two after
    // "Two", three after "Three".
    const Image thumbnail(QStringLiteral("t"), {{Image::Kind::original, QUrl(QStringLiteral("http://127.0.0.1:1/t.jpg"))}}, {});
    const auto version = [&](const QString& title) {
        fakes.repository->sectionByIdEvents.onNext(rx::Event<Section>::next(
            Section(QStringLiteral("s"), Section::Style::circular, title, std::nullopt, std::nullopt, thumbnail, {segment("a")})));
        fakes.scheduler->advanceBy(1ms);
    };
    version(QStringLiteral("One"));
    version(QStringLiteral("Two"));
    ASSERT_EQ(fotrel->loads.size(), 2u);
    // Answers the load of "One" after "Two" has replaced it, so this 10 x 10 picture must be
    // dropped. The current load then fails.
    fotrel->loads[0].onNext(QImage(10, 10, QImage::Format_RGB32));
    fotrel->loads[1].onError(std::make_exception_ptr(std::runtime_error("unreachable")));
    fakes.scheduler->advanceBy(1ms);
    // A further version after the failure proves that the error did not end the image stream.
    version(QStringLiteral("Three"));
    ASSERT_EQ(fotrel->loads.size(), 3u);
    fotrel->loads[2].onNext(QImage(20, 20, QImage::Format_RGB32));
    fakes.scheduler->advanceBy(1ms);
    // A null QImage has size 0 x 0, so the list reads as no picture, then the third version's. A
    // 10 x 10 entry would mean the superseded load got through.
    EXPECT_EQ(pictures, (std::vector<QSize>{QSize(0, 0), QSize(20, 20)}));
    EXPECT_EQ(titles.back(), QStringLiteral("Three"));
}
