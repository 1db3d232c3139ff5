// The Explore tab holding 500 collections and a collection screen of 300 images, each in a
// 1280 x 800 window scrolled down by 120-px steps with every frame rendered offscreen, against a
// QListView in icon mode holding as many entries, scrolled and rendered the same way. And a
// catalogue of 20,000 sections: the frame after each refresh (the whole list delivered again,
// laid out and rendered) against a QListView of 20,000 entries whose model is reset and rendered,
// and its frames scrolled as above.
#include "Compendo/StartCompendo.h"
#include "Rivulo/StartRivulo.h"
#include "UI/CommonViewNibs.h"
#include "UI/ScrollView.h"
#include "kit/CollectionView.h"
#include "kit/ScrollView.h"
#include "rx/qt/MainScheduler.h"
#include "screens/explore/CollectionViewController.h"
#include "screens/explore/ExploreViewController.h"
#include "screens/explore/ExploreViewModel.h"
#include "support/FakeQueueService.h"
#include "support/FakeReachability.h"
#include "support/FakeRepository.h"
#include "support/FakeRouter.h"

#include "ScrollFrames.h"
#include "SilentTracker.h"
#include "Smoke.h"

#include <QApplication>
#include <QPainter>
#include <QListView>
#include <QStandardItemModel>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace velora;

// The lists used for comparison take their number of entries from these same constants, so
// changing one keeps both sides of a ratio equal in size.
constexpr int kCollections = 500;
constexpr int kSections = 20000;
// A refresh builds a section object, a view model and a header and three items' places for each
// section, where the list resets one row per entry.
constexpr double kRefreshGoal = 10;
constexpr int kImages = 300;
constexpr int kStep = 120;
const QSize kWindow(1280, 800);

// Seconds for each frame or refresh, one vector per benchmark. They outlive the benchmarks because
// main takes the means once all have run.
std::vector<double> exploreSeconds, exploreListSeconds, collectionSeconds, collectionListSeconds;
std::vector<double> refreshSeconds, refreshListSeconds, manySeconds, manyListSeconds;

// The caller keeps its own pointer to the repository and plays the server through it, by pushing
// events. The other fakes are made here and seen by nobody else, and the services passed as null
// are ones these screens must manage without.
ExploreServices services(const std::shared_ptr<test::FakeRepository>& repository)
{
    return ExploreServices{repository, std::make_shared<test::FakeReachability>(false), std::make_shared<test::FakeRouter>(),
                           nullptr, nullptr, std::make_shared<test::FakeQueueService>(),
                           std::make_shared<bench::SilentTracker>(), nullptr, nullptr};
}

// Gives "c7" and "Collection 7" for 7. The same number always gives the same id, so a collection
// can stand in several sections.
PreviewSegment preview(int i)
{
    return PreviewSegment(QStringLiteral("c%1").arg(i), QStringLiteral("Collection %1").arg(i), std::nullopt,
                          SegmentType::collection);
}

// Null for a null view. The benchmarks use the result unchecked, so they ask only after the
// controller's view has been put into the window.
kit::ScrollView* enclosing(kit::CollectionView* view)
{
    return view ? view->enclosingScrollView() : nullptr;
}

void BM_ExploreTab(benchmark::State& state)
{
    auto repository = std::make_shared<test::FakeRepository>();
    auto model = std::make_shared<ExploreViewModel>(services(repository));
    auto controller = std::make_shared<ExploreViewController>(model);
    QWidget window;
    window.resize(kWindow);
    // The screen becomes a child of a plain window of the same size as the one around the
    // reference list, so both sides render equally many pixels.
    controller->view()->setParent(&window);
    controller->view()->setGeometry(QRect(QPoint(), kWindow));
    window.show();
    std::vector<PreviewSegment> all;
    for (int i = 0; i < kCollections; ++i)
        all.push_back(preview(i));
    // The catalogue is pushed by hand, with the screen already in its window. The first three
    // collections appear twice, in the carousel and again in the grid of all 500.
    repository->sectionEvents.onNext(rx::Event<std::vector<Section>>::next(
        {Section(QStringLiteral("f"), Section::Style::carousel, QStringLiteral("Featured"), std::nullopt, std::nullopt,
                 std::nullopt, {preview(0), preview(1), preview(2)}),
         Section(QStringLiteral("a"), Section::Style::grid, QStringLiteral("All collections"), std::nullopt, std::nullopt,
                 std::nullopt, all)}));
    // The list may reach the screen through queued events, so the loop gets a few turns before the
    // layout is asked for.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // Laid out before the first frame, so that the scrolled height is known and the cost of the
    // first layout does not fall on a measured frame.
    controller->collectionView()->layoutSubtreeIfNeeded();
    auto* scroll = enclosing(controller->collectionView());
    // The callback is all that the frame runner knows of the screen: it gets an offset in pixels
    // from the top and moves the content there. The reference lists are stepped by the same kStep.
    bench::runScrollFrames(state, window, kWindow, kStep, [scroll](int offset) { scroll->scroll({0, double(offset)}); }, exploreSeconds);
}

void BM_CollectionScreen(benchmark::State& state)
{
    auto repository = std::make_shared<test::FakeRepository>();
    // Built for the id "c", the id of the collection delivered below.
    auto model = std::make_shared<CollectionViewModel>(QStringLiteral("c"), services(repository));
    auto controller = std::make_shared<CollectionViewController>(model);
    QWidget window;
    window.resize(kWindow);
    controller->view()->setParent(&window);
    controller->view()->setGeometry(QRect(QPoint(), kWindow));
    window.show();
    std::vector<Image> images;
    // The images have no addresses, so there is nothing to download and the frames measure the
    // cells alone, not the arrival of pictures.
    for (int i = 0; i < kImages; ++i)
        images.emplace_back(QStringLiteral("img%1").arg(i), QMap<Image::Kind, QUrl>{}, Image::Palette{});
    // With a slug, as catalogue collections have: the cells' share buttons are on.
    repository->collectionEvents.onNext(rx::Event<Collection>::next(Collection(
        PreviewSegment(QStringLiteral("c"), QStringLiteral("Collection"), QStringLiteral("collection"), SegmentType::collection),
        images)));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    controller->collectionView()->layoutSubtreeIfNeeded();
    auto* scroll = enclosing(controller->collectionView());
    // Timed just as the Explore tab is, into a vector of its own, since main compares this screen
    // with a list of 300 entries.
    bench::runScrollFrames(state, window, kWindow, kStep, [scroll](int offset) { scroll->scroll({0, double(offset)}); }, collectionSeconds);
}

// Sections of every style in turn, three collections each.
std::vector<Section> manySections()
{
    // The style follows from i % 4 and the collections from 3 * i: section 5 is circular and holds
    // c15, c16 and c17. No collection is shared, so 20,000 sections carry 60,000 of them.
    const Section::Style styles[] = {Section::Style::carousel, Section::Style::circular, Section::Style::rectangular,
                                     Section::Style::grid};
    std::vector<Section> sections;
    for (int i = 0; i < kSections; ++i)
        sections.emplace_back(QStringLiteral("s%1").arg(i), styles[i % 4], QStringLiteral("Section %1").arg(i), std::nullopt,
                              std::nullopt, std::nullopt, std::vector<PreviewSegment>{preview(3 * i), preview(3 * i + 1), preview(3 * i + 2)});
    return sections;
}

// The Explore tab of kSections sections, shown once.
struct ManySections {
    // The members' initialisers have already run, so the controller exists here. The list is
    // delivered once, which leaves a filled screen: a later deliver() then measures a renewal, not
    // a first showing.
    ManySections()
    {
        window.resize(kWindow);
        controller->view()->setParent(&window);
        controller->view()->setGeometry(QRect(QPoint(), kWindow));
        window.show();
        deliver();
    }
    // Hands the list over and waits, a bounded number of turns of the event loop, until the
    // screen shows new section objects for it.
    void deliver()
    {
        // Held by reference, since the loop below has to see the controller's list change under
        // it; a copy would stay as it was and the wait would run to its limit.
        const auto& shown = controller->sections();
        // The same list is delivered each time, so its content cannot tell whether the refresh has
        // arrived. The address of the first section object can, and null stands for a screen that
        // shows nothing yet.
        const ExploreSection* before = shown.empty() ? nullptr : shown.front().get();
        repository->sectionEvents.onNext(rx::Event<std::vector<Section>>::next(sections));
        // Goes on while the list is empty or still begins with the old object. The limit of 100
        // turns keeps a screen that never renews from hanging the benchmark.
        for (int turn = 0; turn < 100 && (shown.empty() || shown.front().get() == before); ++turn)
            QApplication::processEvents();
        // An empty list already fails the comparison of sizes, so front() is not called on it. The
        // message goes to stderr and the run continues, so a figure printed after it is not that
        // of a full refresh.
        if (shown.size() != std::size_t(kSections) || shown.front().get() == before)
            std::fprintf(stderr, "the screen shows %zu sections of %d, not renewed\n", shown.size(), kSections);
        // Part of the delivery, so that BM_ExploreRefresh times the layout too.
        controller->collectionView()->layoutSubtreeIfNeeded();
    }

    // Members are built in the order they are declared: the model needs the repository and the
    // controller needs the model, so these lines must keep their order.
    std::vector<Section> sections = manySections();
    std::shared_ptr<test::FakeRepository> repository = std::make_shared<test::FakeRepository>();
    std::shared_ptr<ExploreViewModel> model = std::make_shared<ExploreViewModel>(services(repository));
    std::shared_ptr<ExploreViewController> controller = std::make_shared<ExploreViewController>(model);
    QWidget window;
};

void BM_ExploreRefresh(benchmark::State& state)
{
    // The first delivery happens in this constructor, before the loop, and is not timed.
    ManySections tab;
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // One figure covers the whole way from the pushed list to pixels: the turns of the event
        // loop, the new section objects, the layout and the rendering.
        const auto start = std::chrono::steady_clock::now();
        tab.deliver();
        tab.window.render(&frame);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        refreshSeconds.push_back(elapsed);
    }
}

void BM_ExploreManySections(benchmark::State& state)
{
    ManySections tab;
    // Fetched after the constructor has filled the screen, so the scrolling starts on a list
    // already laid out.
    auto* scroll = enclosing(tab.controller->collectionView());
    bench::runScrollFrames(state, tab.window, kWindow, kStep, [scroll](int offset) { scroll->scroll({0, double(offset)}); },
                           manySeconds);
}

// The reference of a refresh: a list of kSections titles whose model is reset, laid out and rendered.
void BM_ListRefresh(benchmark::State& state)
{
    QStringList titles;
    for (int i = 0; i < kSections; ++i)
        titles.append(QStringLiteral("Section %1").arg(i));
    // Declared before the window, so it is destroyed after it and outlives the list that shows it.
    // The window deletes the list as its child.
    QStringListModel model;
    QWidget window;
    window.resize(kWindow);
    auto* list = new QListView(&window);
    list->setGeometry(QRect(QPoint(), kWindow));
    list->setModel(&model);
    window.show();
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        model.setStringList(titles);
        // Setting the strings resets the model, but the view would put off its layout. Doing it
        // here puts it inside the measured time, as deliver() does for the Explore tab.
        list->doItemsLayout();
        window.render(&frame);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        refreshListSeconds.push_back(elapsed);
    }
}

// The reference: a list in icon mode with `count` titled entries.
void runList(benchmark::State& state, int count, QSize grid, std::vector<double>& seconds)
{
    QStandardItemModel model;
    // One plain pixmap serves all entries, so the list has no picture to decode. It is as large as
    // the icon size given below and needs no scaling.
    QPixmap blank(160, 120);
    blank.fill(QColor(0xdd, 0xe3, 0xea));
    for (int i = 0; i < count; ++i) {
        // The model takes ownership of the item on appendRow, so nothing deletes it here.
        auto* item = new QStandardItem(QIcon(blank), QStringLiteral("Collection %1").arg(i));
        item->setEditable(false);
        model.appendRow(item);
    }
    bench::runIconModeList(state, model, kWindow, kStep, grid, QSize(160, 120), seconds);
}

// The grid size sets the list's rows: 220 px high here and for the many sections, 160 px for the
// images, to match the heights of the screens they are compared with.
void BM_ExploreList(benchmark::State& state) { runList(state, kCollections, QSize(220, 220), exploreListSeconds); }
void BM_CollectionList(benchmark::State& state) { runList(state, kImages, QSize(220, 160), collectionListSeconds); }
void BM_ManyList(benchmark::State& state) { runList(state, kSections, QSize(220, 220), manyListSeconds); }

} // namespace

// The grid of 500 is about 125 rows of 220 px, the collection's 300 about 75 rows of 160 px.
BENCHMARK(BM_ExploreTab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(220));
BENCHMARK(BM_ExploreList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(220));
BENCHMARK(BM_CollectionScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(100));
BENCHMARK(BM_CollectionList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(100));
// Each iteration is a whole refresh of 20,000 sections and not a single scroll step, hence far
// fewer of them than for the scrolled benchmarks.
BENCHMARK(BM_ExploreRefresh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(5));
BENCHMARK(BM_ListRefresh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(5));
// 220 steps of 120 px come to 26,400 px, only the upper part of so long a list. What is measured
// is whether a frame grows dearer with the sections that are out of sight.
BENCHMARK(BM_ExploreManySections)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(220));
BENCHMARK(BM_ManyList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(220));

int main(int argc, char** argv)
{
    // Must be set before QApplication is built, which picks its platform then. A value already in
    // the environment wins, so the benchmarks can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rx::installMainSchedulers();
    // These three come before the benchmarks, which build the screens, and after the application
    // object.
    startRivulo();
    startCompendo();
    registerCommonViewNibs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The figures are kept in seconds and turned into milliseconds for printing. A mean of 0.003 s
    // against 0.002 s prints 3.00 ms, 2.00 ms and a ratio of 1.50.
    const double explore = bench::frameFigures(exploreSeconds).mean;
    const double exploreList = bench::frameFigures(exploreListSeconds).mean;
    const double collection = bench::frameFigures(collectionSeconds).mean;
    const double collectionList = bench::frameFigures(collectionListSeconds).mean;
    std::printf("Explore tab of %d collections: mean %.2f ms a frame against QListView icon mode %.2f ms: ratio %.2f "
                "(goal: within 2x)\n",
                kCollections, explore * 1e3, exploreList * 1e3, explore / exploreList);
    std::printf("Collection screen of %d images: mean %.2f ms a frame against QListView icon mode %.2f ms: ratio %.2f "
                "(goal: within 2x)\n",
                kImages, collection * 1e3, collectionList * 1e3, collection / collectionList);
    // These two are means over whole refreshes, though the line printed calls each one a frame:
    // the single frame that follows a refresh.
    const double refresh = bench::frameFigures(refreshSeconds).mean;
    const double refreshList = bench::frameFigures(refreshListSeconds).mean;
    const double many = bench::frameFigures(manySeconds).mean;
    const double manyList = bench::frameFigures(manyListSeconds).mean;
    std::printf("Explore tab of %d sections, a refresh: mean %.2f ms a frame against a QListView reset %.2f ms: ratio %.2f "
                "(goal: within %.0fx)\n",
                kSections, refresh * 1e3, refreshList * 1e3, refresh / refreshList, kRefreshGoal);
    std::printf("Explore tab of %d sections, scrolled: mean %.2f ms a frame against QListView icon mode %.2f ms: ratio %.2f "
                "(goal: within 2x)\n",
                kSections, many * 1e3, manyList * 1e3, many / manyList);
    // The goals are printed beside the ratios but not enforced: the exit status is 0 however far a
    // ratio lies above its goal.
    return 0;
}
