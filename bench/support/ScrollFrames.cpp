/*
 * Measures what a scrolled frame costs, for a given window or for a reference list. The list
 * variant builds its window and then runs the same timed loop, so both are measured alike; the
 * times it collects can be reduced to a mean and a 95th percentile.
 */
#include "ScrollFrames.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <numeric>

namespace velora::bench {

void runScrollFrames(benchmark::State& state, QWidget& window, QSize size, int step,
                     const std::function<void(int offset)>& scroll, std::vector<double>& seconds)
{
    using Clock = std::chrono::steady_clock;
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    int offset = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Moved before the first frame, so a step of 40 renders at 40, 80, 120 and never at 0.
        offset += step;
        scroll(offset);
        window.render(&frame);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // Google Benchmark uses this time only for benchmarks registered with UseManualTime.
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
}

void runIconModeList(benchmark::State& state, QStandardItemModel& model, QSize size, int step, QSize grid,
                     QSize iconSize, std::vector<double>& seconds)
{
    QWidget window;
    window.resize(size);
    auto* list = new QListView(&window);
    list->setGeometry(QRect(QPoint(), size));
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    if (iconSize.isValid())
        list->setIconSize(iconSize);
    list->setGridSize(grid);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setModel(&model);
    window.show();
    // Layout and the pending show events are dealt with here, outside the timed loop, so the first
    // frame doesn't pay for them.
    list->doItemsLayout();
    QApplication::processEvents();
    runScrollFrames(state, window, size, step, [list](int offset) { list->verticalScrollBar()->setValue(offset); }, seconds);
}

FrameFigures frameFigures(std::vector<double> seconds)
{
    if (seconds.empty())
        return {};
    std::sort(seconds.begin(), seconds.end());
    // Sorting makes the index a rank: 200 frames take index 190, and a single frame takes index 0.
    return {std::accumulate(seconds.begin(), seconds.end(), 0.0) / double(seconds.size()),
            seconds[std::min(seconds.size() - 1, seconds.size() * 95 / 100)]};
}

} // namespace velora::bench
