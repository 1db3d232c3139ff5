// A Roll of 3 pictures on the desktops and 500 waiting, in a 1280 x 800 window rendered
// offscreen: from the player's new value to the visible part of the Roll screen painted (new
// section and item models, the double reload, its layout and the bound cells), against a plain
// collection view reloading 500 such cells under a flow layout and painting them the same way.
#include "Compendo/RollGridComponent.h"
#include "Compendo/StartCompendo.h"
#include "Rivulo/StartRivulo.h"
#include "UI/ReactiveCollectionView.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewDelegate.h"
#include "kit/FlowLayout.h"
#include "kit/ScrollView.h"
#include "kit/Window.h"
#include "rx/qt/MainScheduler.h"
#include "screens/roll/RollViewController.h"
#include "screens/roll/RollViewModelImpl.h"
#include "support/FakeQueuePlayer.h"
#include "support/FakeQueueService.h"
#include "support/FakeReachability.h"
#include "support/FakeRepository.h"
#include "support/FakeRouter.h"

#include "SilentTracker.h"
#include "Smoke.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

using namespace velora;
using Clock = std::chrono::steady_clock;

// Also the item count of the plain list, so both benchmarks reload equally many waiting cells.
constexpr int kWaiting = 500;
constexpr int kRuns = 60;
const QRect kWindow(0, 0, 1280, 800);

std::vector<double> rollSeconds;
std::vector<double> plainSeconds;

// The number goes into the picture's id alone. All pictures share the collection c1, so different
// numbers are what tell two of them apart.
WallpaperSegment segment(int i)
{
    const QString id = QStringLiteral("picture-%1").arg(i);
    return WallpaperSegment(Image(id, {}, {}),
                            PackageSegment(PreviewSegment(QStringLiteral("c1"), QStringLiteral("C"), std::nullopt, SegmentType::collection)));
}

// Gives each generation its own block of 1000 ids, so no picture recurs in the next value.
// Generation 2 plays picture-2000 to picture-2002 and has picture-2003 to picture-2502 waiting.
// The blocks stay apart as long as 3 + kWaiting is at most 1000.
RollChanges roll(int generation)
{
    RollChanges changes;
    for (int i = 0; i < 3; ++i)
        changes.playing.push_back(Slot(QString::number(i), segment(generation * 1000 + i)));
    for (int i = 0; i < kWaiting; ++i)
        changes.waiting.push_back(Wallpaper(segment(generation * 1000 + 3 + i)));
    return changes;
}

// Runs the event loop until the list asks for no more layout. The body runs before the test, so
// events already queued get a turn even when needsLayout() is false at the start.
void settle(kit::CollectionView& list)
{
    do
        QCoreApplication::processEvents();
    while (list.needsLayout());
}

void BM_RollScreen(benchmark::State& state)
{
    // Kept under its concrete type because the loop pushes new values through its changesSubject.
    auto player = std::make_shared<test::FakeQueuePlayer>();
    RollServices services;
    services.player = player;
    services.queueService = std::make_shared<test::FakeQueueService>();
    services.router = std::make_shared<test::FakeRouter>(Route::roll());
    services.tracker = std::make_shared<bench::SilentTracker>();
    services.repository = std::make_shared<test::FakeRepository>();
    services.reachability = std::make_shared<test::FakeReachability>(true);
    services.preferences = RollServices::defaults().preferences;
    auto controller = std::make_shared<RollViewController>(std::make_shared<RollViewModelImpl>(services));
    kit::Window window(kWindow);
    window.setContentViewController(controller);
    window.show();
    // The window's first display is worked off here, which keeps it out of the first measured run.
    QCoreApplication::processEvents();
    int generation = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        player->changesSubject.onNext(roll(++generation));
        QCoreApplication::processEvents();
        settle(*controller->collectionView());
        // grab() paints the widget into a pixmap before it returns, so painting falls inside the
        // measured time.
        benchmark::DoNotOptimize(window.grab());
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // The benchmark is registered with UseManualTime, so this is the time it reports. The copy
        // in rollSeconds feeds the median in main().
        state.SetIterationTime(elapsed);
        rollSeconds.push_back(elapsed);
    }
}

// 500 picture cells from a plain data source.
class Cells final : public kit::CollectionViewDataSource, public kit::CollectionViewDelegate {
public:
    // Raised before each reload, so the cells are bound to new ids every time.
    int generation = 0;
    int numberOfItems(kit::CollectionView&, int) override { return kWaiting; }
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& view, const kit::IndexPath& path) override
    {
        auto cell = view.makeItem<RollGridComponent>(QStringLiteral("RollGridComponent"), path);
        // In generation 3, item 7 gets picture-3007. Items end at 499, so the ids of two
        // generations do not meet.
        cell->setValue(ComponentModel(QStringLiteral("picture-%1").arg(generation * 1000 + path.item), std::nullopt,
                                      segment(path.item).image(), nullptr));
        return cell;
    }
    std::optional<QSizeF> sizeForItemAt(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override
    {
        return QSizeF(180, 120);
    }
};

void BM_PlainReload(benchmark::State& state)
{
    // Declared before the window, so it is destroyed after it. The list inside the window is given
    // plain pointers to this object as data source and delegate.
    Cells cells;
    QWidget window;
    window.resize(kWindow.size());
    auto* scroll = new kit::ScrollView(&window);
    scroll->resize(kWindow.size());
    auto* list = new kit::CollectionView;
    scroll->setDocumentView(list);
    auto layout = std::make_shared<kit::FlowLayout>();
    layout->setMinimumInteritemSpacing(40);
    layout->setMinimumLineSpacing(40);
    list->setCollectionViewLayout(layout);
    list->registerItem<RollGridComponent>(QStringLiteral("RollGridComponent"));
    list->setDataSource(&cells);
    list->setDelegate(&cells);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const auto start = Clock::now();
        ++cells.generation;
        list->reloadData();
        settle(*list);
        benchmark::DoNotOptimize(window.grab());
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        plainSeconds.push_back(elapsed);
    }
}

// Takes a copy, so sorting leaves the recorded runs in order. With an even count it returns the
// upper of the two middle values: of 60 runs, the 31st smallest. The vector must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

BENCHMARK(BM_RollScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(kRuns));
BENCHMARK(BM_PlainReload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(kRuns));

int main(int argc, char** argv)
{
    // Has to happen before QApplication is constructed, which is when Qt picks its platform
    // plugin. A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rx::installMainSchedulers();
    startRivulo();
    startCompendo();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter on the command line can leave one of the two without runs. There is then
    // no ratio to print, and median() could not take the empty vector.
    if (!rollSeconds.empty() && !plainSeconds.empty()) {
        const double rollMedian = median(rollSeconds);
        const double plainMedian = median(plainSeconds);
        std::printf("%d waiting pictures, %d runs in %dx%d: Roll value to painted screen median %.2f ms; plain "
                    "collection reload of %d cells median %.2f ms; ratio %.2f (goal: within 2x)\n",
                    kWaiting, kRuns, kWindow.width(), kWindow.height(), rollMedian * 1e3, kWaiting, plainMedian * 1e3,
                    rollMedian / plainMedian);
    }
    return 0;
}
