// From a tray activation to the panel painted on screen (placed, shown, every child painted),
// against a plain frameless widget of the same size and number of child widgets shown and
// painted the same way, in the same run.
#include "Compendo/StartCompendo.h"
#include "Menu/MenuController.h"
#include "Menu/MenuPanel.h"
#include "Menu/MenuStatusItem.h"
#include "Menu/MenuViewController.h"
#include "Rivulo/StartRivulo.h"
#include "resources/Resources.h"
#include "rx/PublishSubject.h"
#include "rx/qt/MainScheduler.h"
#include "support/FakeQueuePlayer.h"

#include "ScrollFrames.h"
#include "SilentTracker.h"
#include "Smoke.h"

#include <QApplication>
#include <QLabel>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace velora;
using Clock = std::chrono::steady_clock;

constexpr int kOpenings = 300;

std::vector<double> panelSeconds;
std::vector<double> plainSeconds;
// BM_MenuPanel sets the child count and the panel size when it finishes, and BM_PlainWidget builds
// its window from them. The panel benchmark must therefore run first, in the same process.
int childCount = 0;
QSize panelSize;

// Takes the place of the tray icon: the benchmark pushes activations into the subject and the
// controller receives them as events. It reports itself shown at a fixed place and never moves, so
// each opening starts from the same position.
class BenchStatusItem final : public MenuStatusItem {
public:
    rx::PublishSubject<MenuStatusEvent> clicks;
    rx::Observable<MenuStatusEvent> events() const override { return clicks.asObservable(); }
    rx::Observable<bool> shown() const override { return rx::Observable<bool>::just(true); }
    // The activations are sent at (410, 10), which lies inside this rectangle, and its bottom edge
    // is where the plain widget is placed, at (400, 24).
    std::optional<QRect> geometry() const override { return QRect(400, 0, 24, 24); }
    rx::Observable<rx::Unit> moves() const override { return rx::Observable<rx::Unit>::never(); }
    void setImage(const QImage&) override {}
    void highlight(bool highlighted) override { highlighted_ = highlighted; }
    bool isHighlighted() const override { return highlighted_; }
    void setContextMenu(kit::Menu*) override {}

private:
    bool highlighted_ = false;
};

Slot slot(const QString& id)
{
    return Slot(id, WallpaperSegment(Image(id, {}, {}), PackageSegment(PreviewSegment(QStringLiteral("c"), QStringLiteral("C"),
                                                                                   std::nullopt, SegmentType::collection))));
}

void BM_MenuPanel(benchmark::State& state)
{
    auto player = std::make_shared<test::FakeQueuePlayer>();
    // Every appearance of the panel sends an analytics event, as in the program.
    auto content = std::make_shared<MenuViewController>(player, nullptr, std::make_shared<bench::SilentTracker>(), nullptr,
                                                        nullptr, nullptr, nullptr);
    auto item = std::make_unique<BenchStatusItem>();
    // The controller takes over the item and the unique_ptr is empty after the move, so the raw
    // pointer is taken first. It may be used only while the controller keeps the item alive.
    BenchStatusItem* clicks = item.get();
    auto controller = MenuController::create(content, MenuIcon(QStringLiteral(":/images"), 2, QStringLiteral("Notification"), 32),
                                             std::move(item));
    // The two slots and the paused status arrive before the loop, and the events they post are
    // handled below, so the first timed opening does not include filling the panel.
    player->changesSubject.onNext(RollChanges{{slot(QStringLiteral("a")), slot(QStringLiteral("b"))}, {}});
    player->statusSubject.onNext(PlayerStatus::paused(3540));
    QCoreApplication::processEvents();
    MenuPanel* panel = controller->panel();
    // A made-up clock for the events. It advances by one after each activation, so openings carry
    // 0, 2, 4 and closings 1, 3, 5, and no two events share a time.
    double time = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        clicks->clicks.onNext({kit::StatusItemEvent{kit::StatusItemEvent::Type::Activate, QPoint(410, 10), time}, false});
        // repaint() paints at once, where update() would only post a request and leave the
        // painting outside the timed stretch.
        panel->repaint();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        panelSeconds.push_back(elapsed);
        time += 1;
        // The second activation and the explicit orderOut put the panel away, and the event loop
        // clears what is left over. All of it comes after the time was taken, so closing is not
        // counted and the next iteration opens a hidden panel.
        clicks->clicks.onNext({kit::StatusItemEvent{kit::StatusItemEvent::Type::Activate, QPoint(410, 10), time}, false});
        panel->orderOut();
        QCoreApplication::processEvents();
        time += 1;
    }
    // findChildren searches the whole tree, so nested widgets count as well as direct children.
    childCount = int(panel->findChildren<QWidget*>().size());
    panelSize = panel->size();
}

void BM_PlainWidget(benchmark::State& state)
{
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.resize(panelSize);
    for (int i = 0; i < childCount; ++i) {
        auto* child = new QLabel(QStringLiteral("Row %1").arg(i), &window);
        // Rows are 7 px apart and start again at the top when they run out of height. For a height
        // of 300 the divisor is 280, so row 39 stands at 273 and row 40 at 0. The lower bound of 1
        // avoids a division by zero when the panel is just 20 px high.
        child->setGeometry(10, (i * 7) % std::max(1, panelSize.height() - 20), panelSize.width() - 20, 20);
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        window.move(400, 24);
        window.show();
        window.repaint();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        plainSeconds.push_back(elapsed);
        // Hiding the window, outside the timed stretch, makes the next show() a real one; on a
        // visible window it would do nothing.
        window.hide();
        QCoreApplication::processEvents();
    }
}

} // namespace

// Registered ahead of the plain widget because benchmarks run in this order and the second needs
// the size and child count from the first.
BENCHMARK(BM_MenuPanel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(kOpenings));
BENCHMARK(BM_PlainWidget)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(kOpenings));

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rx::installMainSchedulers();
    // Resources and both start-up calls come before the benchmarks, so their cost stays out of the
    // first opening.
    resources::load();
    startRivulo();
    startCompendo();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratios need both sides, so a run filtered down to one benchmark prints no summary.
    if (!panelSeconds.empty() && !plainSeconds.empty()) {
        const bench::FrameFigures panel = bench::frameFigures(panelSeconds);
        const bench::FrameFigures plain = bench::frameFigures(plainSeconds);
        std::printf("%d openings, %dx%d, %d child widgets: panel mean %.3f ms, p95 %.3f ms; plain widget mean %.3f ms, "
                    "p95 %.3f ms; ratio mean %.2f, p95 %.2f (goal: within 1.5x)\n",
                    kOpenings, panelSize.width(), panelSize.height(), childCount, panel.mean * 1e3, panel.p95 * 1e3,
                    plain.mean * 1e3, plain.p95 * 1e3, panel.mean / plain.mean, panel.p95 / plain.p95);
    }
    return 0;
}
