// Favorites and search results with 500 collections each in a 1280 x 800 window, scrolled down by
// 120-px steps with every frame rendered offscreen, against a QListView in icon mode holding the
// same 500 titles on the same grid, scrolled and rendered the same way.
#include "Preferences/UserDefaults.h"
#include "UI/Appearance.h"
#include "UI/ScrollView.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Reachability.h"
#include "foundation/SecretStore.h"
#include "rx/qt/MainScheduler.h"
#include "screens/library/LibraryViewController.h"
#include "screens/library/SearchViewController.h"
#include "support/FakeReachability.h"
#include "support/FakeRepository.h"
#include "support/FakeRouter.h"

#include "ScrollFrames.h"
#include "SilentTracker.h"
#include "Smoke.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>

namespace {

using namespace velora;
using Clock = std::chrono::steady_clock;

constexpr int kCollections = 500;
// Passed through bench::iterations when the benchmarks are registered, so a smoke pass can run
// fewer. A full run of 150 steps of 120 px adds up to 18000 px of scrolling.
constexpr int kFrames = 150;
constexpr int kStep = 120;
const QSize kWindow(1280, 800);

// Each benchmark hands its own vector to the frame runner as the place for its timings, and main
// reads all three after the run. A vector that is still empty there means the benchmark has
// nothing to report.
std::vector<double> favoritesSeconds;
std::vector<double> searchSeconds;
std::vector<double> listSeconds;

// The index counts from zero and the title from one: 0 gives "Collection 1" and 499 gives
// "Collection 500". All three benchmarks take their titles from here, so they lay out and paint
// the same text.
QString titleOf(int index)
{
    return QStringLiteral("Collection %1").arg(index + 1);
}

// Keeps the event loop turning for a stretch of real time, so that timers, posted events and
// results from other threads can arrive. The deadline is checked only between rounds, so a slow
// event can make the wait longer than asked.
void pump(std::chrono::milliseconds time)
{
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

// The directory is declared before the services because the path of the defaults file is built
// from it. Members are destroyed in reverse order, so it also outlasts this struct's hold on the
// store.
struct Services {
    QTemporaryDir dir;
    ScreenServices services{std::make_shared<test::FakeRepository>(),
                            std::make_shared<bench::SilentTracker>(),
                            std::make_shared<test::FakeReachability>(true),
                            UserDefaults::create(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("d.json"))),
                                                 std::make_shared<MemorySecretStore>()),
                            nullptr,
                            std::make_shared<test::FakeRouter>(),
                            nullptr,
                            nullptr,
                            std::make_shared<Appearance>(),
                            nullptr};
};

// Shows the screen in a window of the common size, gives it its data, waits for it to settle, and
// only then times the scrolling. The two checks around the timed part turn a screen that is empty
// or stands still into an error, as its frames would be cheap and the figures meaningless.
template<class Controller>
void scrollScreen(benchmark::State& state, const std::shared_ptr<Controller>& screen, std::vector<double>& seconds,
                  const std::function<void()>& feed = {})
{
    QWidget window;
    window.resize(kWindow);
    QWidget* view = screen->view();
    view->setParent(&window);
    view->setGeometry(QRect(QPoint(), kWindow));
    window.show();
    // The feed runs once the view exists and is shown, and before the pump, whose event loop
    // carries out whatever the new data posts. It is empty for a screen that fetches its own data.
    if (feed)
        feed();
    pump(std::chrono::milliseconds(400));
    // Any layout still pending is done here, so the item count below is read from a settled view
    // and the first timed frame does not pay for it.
    screen->collectionView()->layoutSubtreeIfNeeded();
    if (screen->collectionView()->numberOfItems(0) != kCollections)
        state.SkipWithError("the screen did not show its collections");
    // The lookup matches both the type and the object name, so the name must stay the same as the
    // one the screen gives its scroll view.
    auto* scroller = view->findChild<ScrollView*>(QStringLiteral("scrollView"));
    bench::runScrollFrames(state, window, kWindow, kStep, [scroller](int offset) { scroller->scroll({0, double(offset)}); }, seconds);
    // Read after the last frame. In a full run the first visible item must be at least number 300
    // of the 500, and an empty result counts as a failure too; it is tested first because front()
    // needs an element.
    const auto shown = screen->collectionView()->indexPathsForVisibleItems();
    // A single frame of the smoke pass scrolls less than a row.
    if (!bench::smoke() && (shown.empty() || shown.front().item < 300))
        state.SkipWithError("the screen did not scroll its collections");
}

void BM_Favorites(benchmark::State& state)
{
    Services services;
    // The token is stored before the view model is built from these services, so the model finds
    // it from the start.
    services.services.preferences->setToken(QStringLiteral("t"));
    std::vector<Collection> collections;
    for (int i = 0; i < kCollections; ++i)
        collections.emplace_back(PreviewSegment(QStringLiteral("c%1").arg(i), titleOf(i), std::nullopt, SegmentType::collection),
                                 std::vector<Image>{});
    // The cast is unchecked and holds because Services always puts a FakeRepository there. The
    // fake is needed for its favoriteEvents subject, through which the benchmark delivers the
    // collections itself.
    auto repository = std::static_pointer_cast<test::FakeRepository>(services.services.repository);
    auto screen = std::make_shared<LibraryViewController>(std::make_shared<LibraryViewModel>(services.services));
    // Capturing by reference is enough, since scrollScreen calls the feed before it returns and
    // does not keep it.
    scrollScreen(state, screen, favoritesSeconds, [&] {
        repository->favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next(collections));
    });
}

void BM_SearchResults(benchmark::State& state)
{
    Services services;
    // The results go in as the JSON body of a response with status 200, so this screen's data
    // passes through the model's own decoding. The ids run from c0 to c499, so no two segments
    // share one.
    QJsonArray segments;
    for (int i = 0; i < kCollections; ++i)
        segments.append(QJsonObject{{"id", QStringLiteral("c%1").arg(i)}, {"title", titleOf(i)}, {"type", "collection"}});
    Response answer;
    answer.statusCode = 200;
    answer.body = QJsonDocument(QJsonObject{{"segments", segments}}).toJson(QJsonDocument::Compact);
    // The request function ignores what is asked and gives the same answer each time. It holds the
    // response by value, so it does not depend on this function's locals.
    auto model = std::make_shared<SearchViewModel>(QStringLiteral("collection"), services.services,
                                                   [answer](const Velora&) { return rx::Observable<Response>::just(answer); });
    // No feed is passed: the model gets its results through the request function above, and they
    // have to be on screen by the end of the pump.
    scrollScreen(state, std::make_shared<SearchViewController>(model), searchSeconds);
}

void BM_ListViewIconMode(benchmark::State& state)
{
    QStandardItemModel model;
    for (int i = 0; i < kCollections; ++i) {
        auto* item = new QStandardItem(titleOf(i));
        item->setEditable(false);
        // The model takes ownership of the item, so nothing here deletes it.
        model.appendRow(item);
    }
    bench::runIconModeList(state, model, kWindow, kStep, QSize(220, 220), QSize(), listSeconds);
}

} // namespace

// Manual time makes the library report the durations handed to it instead of timing the whole loop
// body. The fixed iteration count keeps it from choosing a number of its own.
BENCHMARK(BM_ListViewIconMode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(kFrames));
BENCHMARK(BM_Favorites)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(kFrames));
BENCHMARK(BM_SearchResults)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(kFrames));

int main(int argc, char** argv)
{
    // This has to come before QApplication, which picks its platform plugin while it is
    // constructed. A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rx::installMainSchedulers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The list is the baseline of both ratios, so without its timings, as when a filter leaves it
    // out, there is nothing to compare and no summary is printed.
    if (listSeconds.empty())
        return 0;
    const bench::FrameFigures list = bench::frameFigures(listSeconds);
    // The pairs hold pointers, so the timings are not copied, and a screen that did not run is
    // passed over. Figures are in seconds and printed in milliseconds: a mean of 0.012 against
    // 0.008 reads 12.00 ms, 8.00 ms and a ratio of 1.50.
    for (const auto& [name, seconds] : {std::pair{"Favorites", &favoritesSeconds}, std::pair{"search results", &searchSeconds}}) {
        if (seconds->empty())
            continue;
        const bench::FrameFigures screen = bench::frameFigures(*seconds);
        std::printf("%s, %d collections, %d frames of %d px in %dx%d: mean %.2f ms, p95 %.2f ms; QListView icon mode "
                    "mean %.2f ms, p95 %.2f ms; ratio mean %.2f, p95 %.2f (goal: within 2x)\n",
                    name, kCollections, kFrames, kStep, kWindow.width(), kWindow.height(), screen.mean * 1e3,
                    screen.p95 * 1e3, list.mean * 1e3, list.p95 * 1e3, screen.mean / list.mean, screen.p95 / list.p95);
    }
    return 0;
}
