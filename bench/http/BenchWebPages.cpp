// What the gate costs the account and tutorial pages: a page's load (the page, its script, its
// style and twelve pictures, none from a cache) and the program's memory after the loads, with
// every connection of the web engine through the gate and, as the reference, with the engine
// connecting by itself. The engine reads its switches once, at its start, so each way runs in a
// process of its own, started by this one in the same run, on an X server of this run's own.
// And what a screen reader costs the same load in a shown view: the engine's accessibility tree,
// switched on as the program switches it where a reader runs, against the same view with it off,
// both with a reader's accessibility bus.
// And what another user can do to the pages through the gate's port, which any user may read in
// /proc/net/tcp: a page's fetches from its site each second while another user's processes, as
// many as the machine has cores, connect to the gate as fast as it resets them, against the same
// page's fetches in the seconds before, in the same run.
#include "Smoke.h"
#include "account/WebProfile.h"
#include "foundation/ConnectionGate.h"
#include "support/ChildProcess.h"
#include "support/ConnectionFlood.h"
#include "support/ForeignListener.h"
#include "support/ScreenReader.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int loads = 40;
constexpr int pictures = 12;

// The resident memory of this process, in kibibytes.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(status.readAll());
    return match.hasMatch() ? match.captured(1).toLong() : 0;
}

// Serves the page and loads it `count` times into one page of the program's profile (in a view on
// screen where `shown`), printing each load's milliseconds, then the process's resident memory.
int loadPages(bool throughGate, bool shown, int count, int argc, char** argv)
{
    // Outlives the application object, which shuts the engine down: its files are gone by then.
    QTemporaryDir storage;
    QApplication app(argc, argv);
    QHttpServer server;
    QByteArray page = "<!doctype html><link rel=stylesheet href=/style.css><script src=/page.js></script><body>";
    for (int i = 0; i < pictures; ++i)
        page += "<img src=/picture-" + QByteArray::number(i) + ".svg>";
    server.route("/page", [page] { return QHttpServerResponse("text/html", page); });
    server.route("/style.css", [] { return QHttpServerResponse("text/css", "img { width: 40px; height: 40px; }"); });
    server.route("/page.js", [] { return QHttpServerResponse("text/javascript", "window.ready = true;"); });
    server.route("/<arg>", [](const QString& name) {
        return QHttpServerResponse("image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><rect "
                                                    "width='40' height='40' fill='#" + name.toUtf8().toHex().right(6) + "'/></svg>");
    });
    server.afterRequest([](QHttpServerResponse&& response) {
        response.setHeader("Cache-Control", "no-store");
        return std::move(response);
    });
    auto* listener = new QTcpServer(&server);
    if (!listener->listen(QHostAddress::LocalHost, 0))
        return 1;
    server.bind(listener);
    const QUrl site(QStringLiteral("http://127.0.0.1:%1/").arg(listener->serverPort()));
    QWebEngineProfile* profile = nullptr;
    if (throughGate) {
        profile = velora::WebProfile::make(QStringLiteral("bench"), storage.path(), site);
    } else {
        // The reference: the engine's switches as the program writes them, less the gate's, and a
        // profile with the program's storage.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", velora::WebProfile::engineSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), {}));
        profile = new QWebEngineProfile(QStringLiteral("bench"));
        profile->setPersistentStoragePath(storage.path());
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    }
    {
        QWebEnginePage view(profile);
        QWebEngineView window;
        if (shown) {
            window.setPage(&view);
            window.resize(800, 600);
            window.show();
        }
        for (int i = 0; i < count + 1; ++i) {
            bool loaded = false;
            bool ok = false;
            const auto heard = QObject::connect(&view, &QWebEnginePage::loadFinished, [&](bool finished) {
                loaded = true;
                ok = finished;
            });
            QElapsedTimer timer;
            timer.start();
            view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/page?%2").arg(listener->serverPort()).arg(i)));
            while (!loaded)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            QObject::disconnect(heard);
            if (!ok)
                return 1;
            // The first load starts the engine's processes: left out.
            if (i > 0)
                std::printf("load %.3f\n", ms);
        }
    }
    std::printf("rss %ld\n", residentKiB());
    std::fflush(stdout);
    delete profile;
    return 0;
}

// Seconds of each part of the fetches: before the flood, during it, after it.
constexpr int fetchSeconds = 10;

// A page of the program's profile that fetches from its site, one fetch after another, for
// `seconds` without the flood, as long with it, as long after; prints the fetches the site served
// in each second, by its clock.
int fetchPages(int seconds, int argc, char** argv)
{
    QTemporaryDir storage;
    QApplication app(argc, argv);
    QHttpServer server;
    QElapsedTimer clock;
    std::vector<int> served(std::size_t(3 * seconds) + 1, 0);
    server.route("/page", [] {
        return QHttpServerResponse("text/html", "<!doctype html><script>window.fetched = 0;"
                                                "(async function () { for (;;) { try { await (await fetch('/data?' + "
                                                "window.fetched, {cache: 'no-store'})).text(); window.fetched++; } "
                                                "catch (e) {} } })();</script>");
    });
    server.route("/data", [&] {
        if (clock.isValid())
            ++served[std::min(served.size() - 1, std::size_t(clock.elapsed() / 1000))];
        return QHttpServerResponse("application/json", "{\"likes\": 1}");
    });
    auto* listener = new QTcpServer(&server);
    if (!listener->listen(QHostAddress::LocalHost, 0))
        return 1;
    server.bind(listener);
    const QUrl site(QStringLiteral("http://127.0.0.1:%1/").arg(listener->serverPort()));
    QWebEngineProfile* profile = velora::WebProfile::make(QStringLiteral("bench"), storage.path(), site);
    {
        QWebEnginePage view(profile);
        bool loaded = false;
        QObject::connect(&view, &QWebEnginePage::loadFinished, [&] { loaded = true; });
        view.load(site.resolved(QUrl(QStringLiteral("/page"))));
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The flood comes from the process that started this one, as another user's programs do:
        // told when to begin and when to end, on this one's clock.
        std::printf("gate %u\n", velora::ConnectionGate::shared().port());
        std::fflush(stdout);
        clock.start();
        QTimer turns;
        int told = 0;
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (told == 0 && now >= seconds * 1000) {
                std::printf("flood\n");
                told = 1;
            } else if (told == 1 && now >= 2 * seconds * 1000) {
                std::printf("calm\n");
                told = 2;
            }
            std::fflush(stdout);
            if (now >= 3 * seconds * 1000)
                QCoreApplication::quit();
        });
        turns.start(10);
        QCoreApplication::exec();
    }
    for (int second = 0; second < 3 * seconds; ++second)
        std::printf("second %d %d\n", second, served[std::size_t(second)]);
    std::fflush(stdout);
    delete profile;
    return 0;
}

const char* self = nullptr;
// Where the pages are shown.
QString display;
// Each way runs its child on this run's X server; without one there is nothing to measure.
bool onDisplay(benchmark::State& state, QProcess& child)
{
    if (display.isEmpty()) {
        state.SkipWithError("no X server could start (scripts/setup installs Xvfb)");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    return true;
}

// Each way's mean load in milliseconds and memory in MiB, for the ratios: by the engine itself,
// through the gate, in a view a reader reads with the engine's tree off, and on.
double meanLoad[4] = {0, 0, 0, 0};
double memory[4] = {0, 0, 0, 0};

void BM_PageLoad(benchmark::State& state)
{
    const auto way = std::size_t(state.range(0));
    const int count = velora::bench::iterations(loads);
    velora::test::ChildProcess child;
    if (!onDisplay(state, child))
        return;
    std::unique_ptr<velora::test::ScreenReader> reader;
    if (way >= 2) {
        reader = std::make_unique<velora::test::ScreenReader>(velora::test::ScreenReader::Bus::Own, display);
        if (!reader->announce()) {
            state.SkipWithError("no accessibility bus (at-spi2-core) for a screen reader's status");
            return;
        }
        QProcessEnvironment environment = reader->environment(child.processEnvironment());
        environment.remove(QStringLiteral("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"));
        if (way == 3)
            environment.insert(QStringLiteral("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
    }
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self),
                {way == 0 ? QStringLiteral("--page-loads=direct") : way == 1 ? QStringLiteral("--page-loads=gate")
                                                                             : QStringLiteral("--page-loads=shown"),
                 QString::number(count)});
    std::vector<double> times;
    long rss = 0;
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        state.SkipWithError("the page did not load");
        return;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("load "))
            times.push_back(line.mid(5).toDouble());
        else if (line.startsWith("rss "))
            rss = line.mid(4).toLong();
    }
    if (!times.empty()) {
        double sum = 0;
        for (const double time : times)
            sum += time;
        meanLoad[way] = sum / double(times.size());
    }
    memory[way] = double(rss) / 1024.0;
    std::size_t next = 0;
    for (auto _ : state)
        state.SetIterationTime(next < times.size() ? times[next++] / 1000.0 : 0.0);
    state.counters["rss_MiB"] = double(rss) / 1024.0;
    static const char* const labels[] = {"reference: the engine connects by itself", "through the gate",
                                         "shown, a screen reader on, the engine's accessibility off (reference)",
                                         "shown, a screen reader on, the engine's accessibility on"};
    state.SetLabel(labels[way]);
}

// Fetches a second: before the flood, during it and after it; the fewest in a second of the flood.
double fetchRate[3] = {0, 0, 0};
int fewestDuringFlood = -1;

void BM_FetchesThroughAnotherUsersFlood(benchmark::State& state)
{
    if (!velora::test::ForeignListener::possible()) {
        for (auto _ : state) {
        }
        state.SetLabel("left out: only root can connect as another user here");
        return;
    }
    const int seconds = velora::bench::smoke() ? 1 : fetchSeconds;
    velora::test::ChildProcess child;
    if (!onDisplay(state, child))
        return;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    std::vector<std::unique_ptr<velora::test::ConnectionFlood>> floods;
    quint16 gate = 0;
    int reset = 0;
    bool started = true;
    QByteArray told;
    std::vector<int> perSecond;
    const auto readTold = [&] {
        told += child.readAllStandardOutput();
        for (qsizetype end = told.indexOf('\n'); end >= 0; end = told.indexOf('\n')) {
            const QByteArray line = told.left(end);
            told.remove(0, end + 1);
            if (line.startsWith("gate ")) {
                gate = quint16(line.mid(5).toUInt());
            } else if (line == "flood") {
                const int processes = int(std::max(1U, std::thread::hardware_concurrency()));
                for (int k = 1; k <= processes; ++k) {
                    floods.push_back(std::make_unique<velora::test::ConnectionFlood>(
                        gate, 64, QByteArray::fromHex("050100"), velora::test::FloodClient{k, 0, true}, 1 << 30));
                    started = started && floods.back()->started();
                }
            } else if (line == "calm") {
                for (const auto& flood : floods)
                    reset += flood->closed();
                floods.clear();
            } else if (line.startsWith("second ")) {
                perSecond.push_back(line.split(' ').value(2).toInt());
            }
        }
    };
    QObject::connect(&child, &QProcess::readyReadStandardOutput, readTold);
    // Each flood's child tells of every connection closed: read as they come, so it never waits.
    QTimer drain;
    QObject::connect(&drain, &QTimer::timeout, [&] {
        for (const auto& flood : floods)
            flood->closed();
    });
    drain.start(50);
    QEventLoop ended;
    QObject::connect(&child, &QProcess::finished, &ended, &QEventLoop::quit);
    child.start(QString::fromLocal8Bit(self), {QStringLiteral("--page-fetches"), QString::number(seconds)});
    QTimer::singleShot(600000, &ended, &QEventLoop::quit);
    ended.exec();
    readTold();
    if (child.state() != QProcess::NotRunning || child.exitCode() != 0) {
        state.SkipWithError("the page did not load");
        return;
    }
    if (!started || perSecond.size() != std::size_t(3 * seconds)) {
        state.SkipWithError("the flood's processes could not run as another user");
        return;
    }
    for (int part = 0; part < 3; ++part) {
        const auto begin = perSecond.begin() + part * seconds;
        double sum = 0;
        for (auto it = begin; it != begin + seconds; ++it)
            sum += *it;
        fetchRate[part] = sum / seconds;
    }
    fewestDuringFlood = *std::min_element(perSecond.begin() + seconds, perSecond.begin() + 2 * seconds);
    std::cout << "fetches each second, before | during | after the flood:";
    for (int second = 0; second < 3 * seconds; ++second)
        std::cout << (second % seconds == 0 && second > 0 ? " |" : "") << ' ' << perSecond[std::size_t(second)];
    std::cout << "\nanother user's connections reset during the flood: " << reset << '\n';
    for (auto _ : state) {
    }
    state.counters["fetches_per_s_before"] = fetchRate[0];
    state.counters["fetches_per_s_flood"] = fetchRate[1];
    state.counters["fetches_per_s_after"] = fetchRate[2];
    state.counters["fewest_in_a_second_of_flood"] = fewestDuringFlood;
    state.counters["flood_resets_per_s"] = double(reset) / seconds;
    state.SetLabel("reference: the same page before the flood");
}

} // namespace

BENCHMARK(BM_FetchesThroughAnotherUsersFlood)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PageLoad)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(loads));

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray option(argv[i]);
        if (option.startsWith("--page-loads="))
            return loadPages(!option.endsWith("=direct"), option.endsWith("=shown"), QByteArray(argv[i + 1]).toInt(), argc, argv);
        if (option == "--page-fetches")
            return fetchPages(QByteArray(argv[i + 1]).toInt(), argc, argv);
    }
    self = argv[0];
    QCoreApplication app(argc, argv);
    const velora::test::XvfbDisplay screen({QStringLiteral("1366x768x24")});
    display = screen.name();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (meanLoad[0] > 0 && meanLoad[1] > 0)
        std::cout << "page load through the gate / by the engine itself: " << meanLoad[1] << " ms / " << meanLoad[0]
                  << " ms = " << meanLoad[1] / meanLoad[0] << "; memory " << memory[1] << " MiB / " << memory[0]
                  << " MiB = " << memory[1] / memory[0] << '\n';
    if (meanLoad[2] > 0 && meanLoad[3] > 0)
        std::cout << "page load with a screen reader, the engine's accessibility tree on / off: " << meanLoad[3] << " ms / "
                  << meanLoad[2] << " ms = " << meanLoad[3] / meanLoad[2] << "; memory " << memory[3] << " MiB / " << memory[2]
                  << " MiB = " << memory[3] / memory[2] << '\n';
    if (fetchRate[0] > 0)
        std::cout << "page fetches a second with another user's flood / without: " << fetchRate[1] << " / " << fetchRate[0]
                  << " = " << fetchRate[1] / fetchRate[0] << "; fewest in a second of the flood " << fewestDuringFlood
                  << "; after the flood " << fetchRate[2] << '\n';
    return 0;
}
