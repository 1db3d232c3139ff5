// Frame cost of an animated replace between two full-window screens of 60 widgets each, every
// frame rendered offscreen, against a plain repaint of the incoming screen alone, in the same run.
#include "kit/ViewController.h"
#include "kit/Window.h"
#include "navigation/NavigationController/QNNavigationController.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "rx/qt/MainScheduler.h"

#include "ScrollFrames.h"
#include "Smoke.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace velora;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QSize kWindow(1280, 800);
// Holds each frame of each transition, while the time reported to the library is the mean of one
// transition. The summary in main is therefore a mean over single frames.
std::vector<double> replaceSeconds;
std::vector<double> plainSeconds;

// Builds 60 widgets in 10 rows of 6, labels at even and buttons at odd indexes; index 59 lands in
// row 9, column 5. The seed shifts the numbers in the texts, so screen(0) begins with "Label 0"
// and screen(100) with "Label 100". The filled background makes each screen paint its whole area.
std::shared_ptr<kit::ViewController> screen(int seed)
{
    auto controller = std::make_shared<kit::ViewController>();
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    auto* grid = new QGridLayout(view);
    for (int index = 0; index < 60; ++index) {
        QWidget* widget = index % 2 ? static_cast<QWidget*>(new QPushButton(QStringLiteral("Button %1").arg(seed + index)))
                                    : new QLabel(QStringLiteral("Label %1 of a screen").arg(seed + index));
        grid->addWidget(widget, index / 6, index % 6);
    }
    controller->setView(view);
    return controller;
}

// The order of the members matters. The test scheduler and its scope come first, so they are in
// place before the screens, the navigation controller and the window are built, and they are
// destroyed after them. Time for the transition then moves only when a benchmark advances the
// scheduler.
struct Scene {
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<kit::ViewController> first = screen(0);
    std::shared_ptr<kit::ViewController> second = screen(100);
    std::shared_ptr<QNNavigationController> navigation = std::make_shared<QNNavigationController>(first);
    kit::Window window{QRect(QPoint(0, 0), kWindow), kit::Window::Borderless};
    QImage frame{kWindow, QImage::Format_ARGB32_Premultiplied};

    Scene()
    {
        window.setContentViewController(navigation);
        window.show();
        // Lets work scheduled while the window was being shown run before any frame is timed.
        scheduler->advanceBy(1ms);
    }
    // Times only the drawing of the window into an image that is allocated once and reused, so
    // neither allocation nor advancing the scheduler is counted.
    double render()
    {
        const auto start = Clock::now();
        window.render(&frame);
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

void BM_AnimatedReplace(benchmark::State& state)
{
    Scene scene;
    bool toSecond = true;
    while (state.KeepRunning()) {
        state.PauseTiming();
        // The flag flips after each replace, so the incoming screen is always the one not on
        // display. The navigation starts with the first screen, hence the first replace brings in
        // the second.
        scene.navigation->setViewControllers({toSecond ? scene.second : scene.first},
                                             QNNavigationControllerOperation::replace, false, true);
        toSecond = !toSecond;
        double seconds = 0;
        int frames = 0;
        // Steps through 0, 16 and so on up to 288 ms, which makes 19 frames. Each one advances
        // virtual time first and then draws, so the frames are evenly spaced in the transition
        // however long the drawing takes.
        for (auto elapsed = 0ms; elapsed < 300ms; elapsed += 16ms, ++frames) {
            scene.scheduler->advanceBy(16ms);
            const double frameSeconds = scene.render();
            replaceSeconds.push_back(frameSeconds);
            seconds += frameSeconds;
        }
        // Brings the virtual time since the replace to 19 x 16 + 100 = 404 ms, so that the
        // transition has room to finish before the next one begins.
        scene.scheduler->advanceBy(100ms);
        state.SetIterationTime(seconds / frames);
        state.ResumeTiming();
    }
}

void BM_PlainRepaint(benchmark::State& state)
{
    Scene scene;
    // The incoming screen is put in place before the loop and without the animation, so each pass
    // draws the same resting window.
    scene.navigation->setViewControllers({scene.second}, QNNavigationControllerOperation::replace, false, false);
    for (auto _ : state) {
        const double seconds = scene.render();
        plainSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(BM_AnimatedReplace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(40));
// 760 repaints match the 40 transitions of 19 frames above, so in a full run both means rest on
// the same number of frames.
BENCHMARK(BM_PlainRepaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(760));

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    rx::installMainSchedulers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Means come in seconds and are turned into milliseconds; the ratio is printed as 0 when the
    // plain mean is not above zero.
    const double replace = bench::frameFigures(replaceSeconds).mean * 1000;
    const double plain = bench::frameFigures(plainSeconds).mean * 1000;
    std::printf("animated replace of two 60-widget %dx%d screens: mean frame %.2f ms; plain repaint of the incoming "
                "screen: mean %.2f ms; ratio %.2f (goal: within 2x)\n",
                kWindow.width(), kWindow.height(), replace, plain, plain > 0 ? replace / plain : 0);
    return 0;
}
