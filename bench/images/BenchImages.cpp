// A 4K photograph-like JPEG shown as a 400 x 300 aspect-fill thumbnail through the image
// manager, cold (an empty memory cache, the file in the picture cache), against a plain
// QImage load and scaled() of the same file. Also: long strips filled into the same thumbnail.
#include "Cachory/Cachory.h"
#include "Fotrel/DefaultFotrel.h"
#include "Fotrel/ProgressiveLoader.h"
#include "rx/TestScheduler.h"

#include "Photograph.h"
#include "Smoke.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <vector>

namespace {

using namespace velora;
using Clock = std::chrono::steady_clock;

const QSize kPicture(3840, 2160);
// The picture is 16:9 and the thumbnail 4:3, so filling takes the larger of 400/3840 and 300/2160:
// the picture scales to about 533 x 300, and the sides beyond 400 must be cut off.
const QSize kThumbnail(400, 300);

// Medians: other work on the machine shows up as outliers, which the mean would carry.
std::vector<double> managerSeconds;
std::vector<double> plainSeconds;

// Takes a copy, so sorting leaves the caller's samples in order. The list must not be empty. An
// even count gives the upper of the two middle values: index 15 of 30.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Members are destroyed in reverse order, so the request, loader and cache are let go before the
// temporary directory is removed.
struct Setup {
    QTemporaryDir caches;
    QString file;
    std::shared_ptr<Cachory> cachory;
    std::shared_ptr<ProgressiveLoader> loader;
    ImageRequestPtr request;
};

// Built on the first call, which comes from a benchmark and so after main has made the application
// object. Both callers ask for it before their timed loops, so drawing and saving the picture is
// never measured.
Setup& setup()
{
    static Setup instance = [] {
        Setup s;
        const QString id = QStringLiteral("bench");
        // The .invalid domain is reserved and never resolves, so a miss in the picture cache can't
        // be quietly made good from the network.
        const Image image(id, {{Image::Kind::medium, QUrl(QStringLiteral("https://cdn.invalid/bench.jpg"))}},
                          Image::Palette{});
        // The request fetches the size class for the thumbnail's area; its file is in place.
        s.request = NetworkImageRequest(image).with(Size::bounded(QSizeF(kThumbnail), FillMode::aspectFill));
        const auto network = std::static_pointer_cast<const NetworkImageRequest>(s.request);
        // Written by hand to match where the picture cache looks under its root; the two must
        // change together.
        s.file = s.caches.path() + QStringLiteral("/pictures/") + id + QLatin1Char('/') + toString(PictureType::medium);
        // Saving an image does not create missing directories.
        QDir().mkpath(QFileInfo(s.file).path());
        bench::photograph(kPicture, 7, QColor(40, 90, 160), QColor(230, 180, 120)).save(s.file, "JPEG", 90);
        s.cachory = Cachory::create(s.caches.path());
        s.loader = ProgressiveLoader::create(std::make_shared<HttpClient>(rx::TestScheduler::create()));
        return s;
    }();
    return instance;
}

void BM_ManagerColdFromDisk(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        // A new manager for each pass, made before the clock starts, keeps the memory cache cold,
        // while the shared picture cache keeps the file.
        const auto manager = DefaultFotrel::create(s.loader, s.cachory);
        std::promise<QImage> result;
        const auto start = Clock::now();
        // An error delivers a null image, so the wait below ends and the size check reports the
        // failure. The subscription is declared after the promise its callbacks use, so it goes
        // first.
        const auto subscription = manager->run(s.request).subscribe(
            [&](const QImage& image) { result.set_value(image); },
            [&](std::exception_ptr) { result.set_value(QImage()); });
        const QImage image = result.get_future().get();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (image.size() != kThumbnail) {
            state.SkipWithError("the manager did not deliver the thumbnail");
            return;
        }
        state.SetIterationTime(seconds);
        managerSeconds.push_back(seconds);
    }
}

void BM_PlainLoadAndScale(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        const auto start = Clock::now();
        // Gives 533 x 300, since scaled() expands without cropping; the manager's result is
        // cropped to 400 x 300.
        const QImage image = QImage(s.file).scaled(kThumbnail, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(image.constBits());
        state.SetIterationTime(seconds);
        plainSeconds.push_back(seconds);
    }
}

// A decoded strip of range(0) x range(1) pixels, filled into the thumbnail.
std::map<std::pair<int, int>, std::vector<double>> stripSeconds;

// The height decides the scale: 8000 x 8 needs 300/8 = 37.5, which would make the whole strip
// 300000 x 300, though only about 11 source columns show in the thumbnail.
void BM_AspectFillLongStrip(benchmark::State& state)
{
    const std::pair<int, int> size(int(state.range(0)), int(state.range(1)));
    QImage strip(size.first, size.second, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(30, 120, 200));
    const auto request = NetworkImageRequest(Image(QStringLiteral("strip"), {}, Image::Palette{}))
                             .with(Size::bounded(QSizeF(kThumbnail), FillMode::aspectFill));
    // Takes the resize step out of the request and runs it alone, with no loading, decoding or
    // caching in the time.
    const auto resize = std::static_pointer_cast<const NetworkImageRequest>(request)->processors().front();
    for (auto _ : state) {
        const auto start = Clock::now();
        const QImage image = resize->process(strip);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(image.constBits());
        state.SetIterationTime(seconds);
        stripSeconds[size].push_back(seconds);
    }
}

} // namespace

BENCHMARK(BM_AspectFillLongStrip)->Args({8000, 8})->Args({20000, 4})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(30));
BENCHMARK(BM_ManagerColdFromDisk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(30));
BENCHMARK(BM_PlainLoadAndScale)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(30));

int main(int argc, char** argv)
{
    // Lets the bench run without a display, yet keeps a platform the caller chose. It must be set
    // before the application object, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter or a skipped run can leave either list empty, which median() can't take.
    if (!managerSeconds.empty() && !plainSeconds.empty()) {
        const double manager = median(managerSeconds);
        const double plain = median(plainSeconds);
        std::printf("4K JPEG to a 400x300 aspect-fill thumbnail, cold from disk (medians): manager %.1f ms; plain "
                    "QImage load + scaled(): %.1f ms; ratio %.2f (goal: within 1.2x)\n",
                    manager * 1e3, plain * 1e3, manager / plain);
    }
    // An entry appears only together with its first sample, so no list here is empty.
    for (const auto& [size, seconds] : stripSeconds)
        std::printf("%dx%d strip to a 400x300 aspect-fill thumbnail (median): %.2f ms\n", size.first, size.second,
                    median(seconds) * 1e3);
    return 0;
}
