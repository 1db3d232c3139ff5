#pragma once

#include <QSize>
#include <functional>
#include <vector>

class QStandardItemModel;
class QWidget;

namespace benchmark {
class State;
}

namespace velora::bench {

// One benchmark iteration a frame: scrolls `step` pixels further, renders the whole window
// offscreen, and reports the frame's time to the benchmark and into `seconds`.
void runScrollFrames(benchmark::State& state, QWidget& window, QSize size, int step,
                     const std::function<void(int offset)>& scroll, std::vector<double>& seconds);

// The reference: the same entries in a QListView in icon mode filling a window of `size`, scrolled
// and rendered the same way. An invalid `iconSize` keeps the list's own.
void runIconModeList(benchmark::State& state, QStandardItemModel& model, QSize size, int step, QSize grid,
                     QSize iconSize, std::vector<double>& seconds);

struct FrameFigures {
    double mean = 0;
    double p95 = 0;
};
FrameFigures frameFigures(std::vector<double> seconds);

} // namespace velora::bench
