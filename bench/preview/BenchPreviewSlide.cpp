// One frame of the preview's slide: three 3840x2160 pictures in picture views, mid-slide in a
// 1280x800 container, rendered offscreen, against three pre-scaled pixmaps drawn directly, in
// the same run.
#include "Compendo/ComponentImageView.h"
#include "rx/qt/MainScheduler.h"

#include "ScrollFrames.h"
#include "Smoke.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace velora;
using Clock = std::chrono::steady_clock;

const QSize kContainer(1280, 800);
const QSize kPicture(3840, 2160);
std::vector<double> slideSeconds;
std::vector<double> referenceSeconds;

// The seed sets the hues, so the three pictures differ: seed 1 runs from hue 97 to 217, and seed 3
// from 291 to 51, as 411 wraps at 360. The result has the full 3840x2160 size, which leaves the
// scaling to whoever draws it.
QPixmap picture(int seed)
{
    QImage image(kPicture, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, kPicture.height());
    gradient.setColorAt(0, QColor::fromHsv((seed * 97) % 360, 160, 240));
    gradient.setColorAt(1, QColor::fromHsv((seed * 97 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 245, 200));
    painter.drawEllipse(QPoint(kPicture.width() / 3, kPicture.height() / 3), 400, 400);
    return QPixmap::fromImage(image);
}

// Where the three views stand halfway through a slide to the right.
QRect frameAt(int position)
{
    // With a width of 1280 the left edges are -1920, -640 and 640. The container thus shows the
    // right half of the second view and the left half of the third, while the first lies wholly
    // outside it.
    return QRect(QPoint((position - 1) * kContainer.width() - kContainer.width() / 2, 0), kContainer);
}

// The reference: pictures scaled once, drawn where the views stand.
class Prescaled final : public QWidget {
public:
    explicit Prescaled(const std::vector<QPixmap>& pictures)
    {
        // Scaling happens here, once, and outside the timed frames. Expanding keeps the
        // proportions and covers the container: 3840x2160 is scaled by 800/2160 to about 1422x800.
        for (const QPixmap& each : pictures)
            scaled_.push_back(each.scaled(kContainer, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        resize(kContainer);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (int position = 0; position < 3; ++position) {
            const QRect frame = frameAt(position);
            const QPixmap& pixmap = scaled_[std::size_t(position)];
            // Centres the pixmap on its frame. One that is 1422 wide in a 1280 frame gets an
            // offset of -71, so the second picture is drawn from x = -711 and its surplus is
            // shared between both sides.
            painter.drawPixmap(frame.topLeft() + QPoint((frame.width() - pixmap.width()) / 2, (frame.height() - pixmap.height()) / 2),
                               pixmap);
        }
    }

private:
    std::vector<QPixmap> scaled_;
};

// Both sides of the comparison are built from the same three pictures and drawn into the same
// image. The pictures are declared before the reference because its constructor reads them.
struct Scene {
    std::vector<QPixmap> pictures{picture(1), picture(2), picture(3)};
    QWidget container;
    Prescaled reference{pictures};
    QImage frame{kContainer, QImage::Format_ARGB32_Premultiplied};

    Scene()
    {
        container.resize(kContainer);
        for (int position = 0; position < 3; ++position) {
            // The container owns the views as their parent and deletes them when the scene goes.
            auto* view = new ComponentImageView(&container);
            view->setImageScaling(kit::ImageView::Scaling::ProportionallyUpOrDown);
            // The view receives the picture at full size, unlike the reference, which holds scaled
            // copies.
            view->setImage(QIcon(pictures[std::size_t(position)]));
            view->setGeometry(frameAt(position));
        }
    }
    // QWidget::render also draws widgets that were never shown, so neither side needs a window on
    // screen. Only the drawing is timed, and both benchmarks go through here, so they are measured
    // alike.
    static double render(QWidget& widget, QImage& target)
    {
        const auto start = Clock::now();
        widget.render(&target);
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

// A pointer, because the scene holds widgets and pixmaps, which need a running QApplication and so
// cannot be built as a global. main sets it before the benchmarks run.
Scene* scene = nullptr;

void BM_SlideFrame(benchmark::State& state)
{
    for (auto _ : state) {
        const double seconds = Scene::render(scene->container, scene->frame);
        slideSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

void BM_PrescaledFrame(benchmark::State& state)
{
    for (auto _ : state) {
        const double seconds = Scene::render(scene->reference, scene->frame);
        referenceSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(BM_SlideFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(200));
BENCHMARK(BM_PrescaledFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(200));

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    rx::installMainSchedulers();
    // Created after the application and destroyed before it, as its widgets and pixmaps require.
    // It lives until main returns, so the global pointer stays valid for the whole run, and
    // building the pictures is not timed.
    Scene shared;
    scene = &shared;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double slide = bench::frameFigures(slideSeconds).mean * 1000;
    const double reference = bench::frameFigures(referenceSeconds).mean * 1000;
    // The ratio falls back to 0 when the reference mean is not above zero, which avoids the
    // division.
    std::printf("slide frame with three %dx%d pictures in a %dx%d container: mean %.2f ms; three pre-scaled pixmaps: "
                "mean %.2f ms; ratio %.2f (goal: at most 1.5x)\n",
                kPicture.width(), kPicture.height(), kContainer.width(), kContainer.height(), slide, reference,
                reference > 0 ? slide / reference : 0);
    return 0;
}
