// What the gate costs the account and tutorial pages: a page's load (the page, its script, its
// style and twelve pictures, none from a cache) and the program's memory after the loads, with
// every connection of the web engine through the gate and, as the reference, with the engine
// connecting by itself. The engine reads its switches once, at its start, so each way runs in a
// process of its own, started by this one in the same run.
#include "Smoke.h"
#include "account/WebProfile.h"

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
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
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

// Serves the page and loads it `count` times into one page of the program's profile, printing
// each load's milliseconds, then the process's resident memory.
int loadPages(bool throughGate, int count, int argc, char** argv)
{
    if (!throughGate) {
        // The reference: the engine's switches as the program writes them, less the gate's.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        flags = QString::fromUtf8(flags)
                    .remove(QRegularExpression(QStringLiteral("\\s--proxy-(server|bypass-list)=\\S+")))
                    .toUtf8();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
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
    QWebEngineProfile* profile = velora::WebProfile::make(QStringLiteral("bench"), storage.path(),
                                                          QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(listener->serverPort())));
    {
        QWebEnginePage view(profile);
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

const char* self = nullptr;
// Each way's mean load in milliseconds and memory in MiB, for the ratios.
double meanLoad[2] = {0, 0};
double memory[2] = {0, 0};

void BM_PageLoad(benchmark::State& state)
{
    const bool throughGate = state.range(0) == 1;
    const int count = velora::bench::iterations(loads);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self),
                {throughGate ? QStringLiteral("--page-loads=gate") : QStringLiteral("--page-loads=direct"),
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
        meanLoad[throughGate] = sum / double(times.size());
    }
    memory[throughGate] = double(rss) / 1024.0;
    std::size_t next = 0;
    for (auto _ : state)
        state.SetIterationTime(next < times.size() ? times[next++] / 1000.0 : 0.0);
    state.counters["rss_MiB"] = double(rss) / 1024.0;
    state.SetLabel(throughGate ? "through the gate" : "reference: the engine connects by itself");
}

} // namespace

BENCHMARK(BM_PageLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(velora::bench::iterations(loads));

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray option(argv[i]);
        if (option.startsWith("--page-loads="))
            return loadPages(option.endsWith("=gate"), QByteArray(argv[i + 1]).toInt(), argc, argv);
    }
    self = argv[0];
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (meanLoad[0] > 0 && meanLoad[1] > 0)
        std::cout << "page load through the gate / by the engine itself: " << meanLoad[1] << " ms / " << meanLoad[0]
                  << " ms = " << meanLoad[1] / meanLoad[0] << "; memory " << memory[1] << " MiB / " << memory[0]
                  << " MiB = " << memory[1] / memory[0] << '\n';
    return 0;
}
