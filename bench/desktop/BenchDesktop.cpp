// How long after the player's tick a new desktop picture is on the X11 root, against feh setting
// the same 4K pictures. Runs its own Xvfb at 3840x2160 without server resets (feh leaves no
// client behind, and a reset would drop its picture). Ours: the real queue worker with its real
// timer, the desktop push service and the X11 root backend, both pictures already cached; from
// the fire date the player published to the moment _XROOTPMAP_ID names a pixmap showing the new
// picture, less the fixed 0.2 s the service waits before it sets.
#include "Cachory/Cachory.h"
#include "Model/Collection.h"
#include "Model/Image.h"
#include "Preferences/UserDefaults.h"
#include "data/Storage/RealmStorageService.h"
#include "foundation/DefaultsStore.h"
#include "foundation/HttpClient.h"
#include "foundation/NotificationCenter.h"
#include "foundation/SecretStore.h"
#include "kit/Notifications.h"
#include "desktop/Monitor.h"
#include "desktop/Screen.h"
#include "desktop/X11RootBackend.h"
#include "player/DesktopPushService.h"
#include "player/PictureLoader.h"
#include "player/QueueWorker.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/qt/MainScheduler.h"
#include "support/FakeReachability.h"
#include "support/FakeScreenMonitor.h"
#include "support/FakeSleepMonitor.h"

#include "Photograph.h"
#include "RootWatcher.h"
#include "SilentTracker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>


namespace {

using namespace velora;
using namespace std::chrono_literals;

const QSize kScreen(3840, 2160);
constexpr double kSetDelay = 0.2;
// The service sets only the newest picture, so a change still under way when the next tick fires
// never reaches the root: a loaded machine took up to 6.6 s for one, against 0.03-0.05 s unloaded.
constexpr double kInterval = 8.0;

std::vector<double> fehSeconds;
std::vector<double> netSeconds;
std::vector<double> fadeEndSeconds;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Environment {
    QTemporaryDir folder;
    QString pictures[2];
    QImage decoded[2];
};

Environment& environment()
{
    static Environment instance = [] {
        Environment e;
        const QColor colours[2][2] = {{QColor(40, 90, 160), QColor(230, 180, 120)}, {QColor(20, 120, 60), QColor(200, 60, 90)}};
        for (int i = 0; i < 2; ++i) {
            e.pictures[i] = e.folder.filePath(QStringLiteral("picture-%1.jpg").arg(i));
            bench::photograph(kScreen, 7 + i, colours[i][0], colours[i][1]).save(e.pictures[i], "JPEG", 90);
            e.decoded[i] = QImage(e.pictures[i]).convertToFormat(QImage::Format_RGB32);
        }
        return e;
    }();
    return instance;
}

void pump(const std::function<bool()>& done, std::chrono::seconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < std::chrono::milliseconds(limit).count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_FehBgFill(benchmark::State& state)
{
    Environment& e = environment();
    int run = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int status = QProcess::execute(QStringLiteral("feh"), {"--no-fehbg", "--bg-fill", e.pictures[run++ % 2]});
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (status != 0) {
            state.SkipWithError("feh is not installed (scripts/setup --bench)");
            return;
        }
        state.SetIterationTime(seconds);
        fehSeconds.push_back(seconds);
    }
}

// The whole player: one screen, a Roll of the two pictures, a few seconds per picture.
struct Player {
    std::shared_ptr<RealmStorageService> storage = std::make_shared<RealmStorageService>();
    std::shared_ptr<UserDefaults> settings;
    std::shared_ptr<Cachory> cachory;
    std::shared_ptr<QueueWorker> worker;
    std::unique_ptr<DesktopPushService> service;
    bench::RootWatcher root{{environment().decoded[0], environment().decoded[1]}};
    std::mutex mutex;
    std::vector<Date> fireDates;
    std::vector<Date> fadeEnds;
    rx::DisposeBag bag;
    QStringList ids{QStringLiteral("a"), QStringLiteral("b")};

    Player()
    {
        Environment& e = environment();
        settings = UserDefaults::create(DefaultsStore::standard(), std::make_shared<MemorySecretStore>());
        settings->setRotateInterval(kInterval);
        cachory = Cachory::create();
        for (int i = 0; i < 2; ++i) {
            QFile file(e.pictures[i]);
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            for (const PictureType type : {PictureType::original, PictureType::medium, PictureType::small}) {
                std::atomic<bool> stored{false};
                cachory->add(bytes, ids[i], type).subscribe([&](const QUrl&) { stored = true; });
                pump([&] { return stored.load(); }, 10s);
            }
        }
        std::vector<Image> images;
        for (const QString& id : ids)
            images.push_back(Image(id, {{Image::Kind::original, QUrl("https://cdn.invalid/" + id)}}, Image::Palette{}));
        std::atomic<bool> stored{false};
        storage->perform<bool>([&](const bool&) {
            storage->create(Collection(PreviewSegment("c", "c", std::nullopt, SegmentType::collection), images), true);
            stored = true;
        }).second.onNext(true);
        pump([&] { return stored.load(); }, 10s);

        const auto screen = desktop::Screen::main();
        auto screens = std::make_shared<test::FakeScreenMonitor>(QList<ScreenSnapshot>{ScreenSnapshot::of(*screen)});
        worker = QueueWorker::create(storage, std::make_shared<test::FakeSleepMonitor>(), screens, settings,
                                     std::make_shared<PictureLoader>(cachory, std::make_shared<HttpClient>(rx::Schedulers::main())),
                                     std::make_shared<bench::SilentTracker>(), cachory,
                                     std::make_shared<test::FakeReachability>(true));
        worker->playerStatus()
            .subscribe([this](const PlayerStatus& status) {
                if (const auto* playing = status.as<PlayerStatus::Playing>()) {
                    const std::lock_guard lock(mutex);
                    if (fireDates.empty() || fireDates.back() != playing->fireDate)
                        fireDates.push_back(playing->fireDate);
                }
            })
            .disposed(bag);
        NotificationCenter::defaultCenter()
            .notifications(kit::notification::windowWillClose)
            .subscribe([this](const Notification&) {
                const std::lock_guard lock(mutex);
                fadeEnds.push_back(Date::now());
            })
            .disposed(bag);
        service = std::make_unique<DesktopPushService>(worker, cachory, settings);
        worker->start();
        worker->appendLiked(QStringLiteral("c"), std::nullopt, {}).onNext(rx::Unit{});
    }
};

std::unique_ptr<Player> thePlayer;

void BM_VeloraTickToRoot(benchmark::State& state)
{
    thePlayer = std::make_unique<Player>();
    Player& player = *thePlayer;
    // The first picture goes up at once; from then on each tick of the timer changes it.
    pump([&] { return QFile::exists(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("Velora/currentPicture.json")); }, 20s);
    pump([] { return false; }, 3s);
    for (auto _ : state) {
        std::optional<Date> fire;
        {
            const std::lock_guard lock(player.mutex);
            if (!player.fireDates.empty())
                fire = player.fireDates.back();
            player.fadeEnds.clear();
        }
        if (!fire) {
            state.SkipWithError("the player is not playing");
            return;
        }
        // The picture the tick will show: the other one.
        const auto shown = desktop::X11RootBackend().currentPicture(desktop::monitorOf(*desktop::Screen::main()));
        const int next = shown && shown->endsWith(QStringLiteral("/a/original")) ? 1 : 0;
        player.root.reset();
        pump([&] { return player.root.seen(next).has_value(); }, 30s);
        const auto seenAt = player.root.seen(next);
        if (!seenAt) {
            state.SkipWithError(Date::now().timeIntervalSince(*fire) > kInterval
                                    ? "the next tick came before the new picture reached the root"
                                    : "the new picture never reached the root");
            return;
        }
        // The sighting on the watcher's clock, moved onto the player's.
        const Date seen = Date::now().addingSeconds(*seenAt - bench::monotonicSeconds());
        // This change's fade ends after its picture is on the root; a window closing before is an
        // earlier change's, and the next tick is timed only once this fade is over.
        const auto fadeEnd = [&]() -> std::optional<Date> {
            const std::lock_guard lock(player.mutex);
            for (const Date& end : player.fadeEnds)
                if (end.timeIntervalSince(seen) >= 0)
                    return end;
            return std::nullopt;
        };
        pump([&] { return fadeEnd().has_value(); }, 10s);
        const double net = seen.timeIntervalSince(*fire) - kSetDelay;
        state.SetIterationTime(std::max(net, 0.0));
        netSeconds.push_back(net);
        if (const auto end = fadeEnd())
            fadeEndSeconds.push_back(end->timeIntervalSince(*fire));
    }
}

} // namespace

BENCHMARK(BM_FehBgFill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_VeloraTickToRoot)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

int main(int argc, char** argv)
{
    // A server of our own, so nothing else draws on the root and no reset drops feh's picture. Its
    // display is one the server found free: one picked by number may be another server's, such as
    // a test's under xvfb-run, whose root this would then read while others draw on it.
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "3840x2160x24", "-noreset", "-nolisten", "tcp"});
    if (!server.waitForStarted()) {
        std::fprintf(stderr, "Xvfb is not installed\n");
        return 1;
    }
    // Written once the server takes connections.
    while (!server.canReadLine() && server.state() == QProcess::Running)
        server.waitForReadyRead(100);
    const QString number = QString::fromUtf8(server.readLine()).trimmed();
    if (number.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QString display = QLatin1Char(':') + number;
    qputenv("DISPLAY", display.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("XDG_CURRENT_DESKTOP");
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (home.path() + "/" + name).toUtf8());

    int status = 0;
    {
        QApplication app(argc, argv);
        rx::installMainSchedulers();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        thePlayer.reset();
        const double feh = median(fehSeconds);
        const double net = median(netSeconds);
        std::printf("feh --bg-fill of a 3840x2160 JPEG (median of %zu): %.0f ms\n", fehSeconds.size(), feh * 1e3);
        std::printf("Velora, tick to root (median of %zu): %.0f ms less the fixed 200 ms = %.0f ms net; fade ends "
                    "%.2f s after the tick; net / feh = %.2f (goal: at most 0.30)\n",
                    netSeconds.size(), (net + kSetDelay) * 1e3, net * 1e3, median(fadeEndSeconds),
                    feh > 0 ? net / feh : 0.0);
    }
    server.terminate();
    server.waitForFinished();
    return status;
}
