// What the program costs while it idles with its tray panel closed, open, and with its main window
// on the Roll instead: wake-ups a second
// (voluntary and involuntary context switches of all its threads) and the share of one core, read
// from /proc over a window of idle time, its Roll playing. The program runs on an X server of its
// own under openbox with an XEmbed tray, and on a session bus of its own.
// VELORA_BENCH_REFERENCE_PROGRAM names another build of the program (a wrapper that execs it keeps
// its process id) measured the same way in the same run; scripts/bench builds one.
#include "Preferences/PreferenceKeys.h"
#include "Photograph.h"
#include "PlayingRoll.h"
#include "Smoke.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Paths.h"
#include "support/ChildProcess.h"
#include "support/Openbox.h"
#include "support/StopProcess.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

using namespace velora;

constexpr double kSettleSeconds = 3;
constexpr double kWindowSeconds = 10;

// Where the machine lacks what the measure needs, it says so and measures nothing.
void skip(benchmark::State& state, const char* why)
{
    for (auto _ : state) {
    }
    state.SetLabel(std::string("skipped: ") + why);
}

struct ThreadTimes {
    QString name;
    long switches = 0;
};

struct Sample {
    std::map<qint64, ThreadTimes> threads;
    long cpuTicks = 0;
};

Sample sampleOf(qint64 pid)
{
    Sample sample;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/status")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ThreadTimes times;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                times.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                times.switches += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
        sample.threads[task.toLongLong()] = times;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // The name may hold spaces: fields are counted after its closing parenthesis.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            sample.cpuTicks = fields[11].toLong() + fields[12].toLong();
    }
    return sample;
}

void idleFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct Cost {
    double wakeUps = 0;
    double corePercent = 0;
    QString busiest;
};

Cost costOver(qint64 pid, double seconds)
{
    const Sample before = sampleOf(pid);
    QElapsedTimer timer;
    timer.start();
    idleFor(seconds);
    const Sample after = sampleOf(pid);
    const double elapsed = timer.elapsed() / 1000.0;
    Cost cost;
    std::map<QString, long> byName;
    long total = 0;
    for (const auto& [tid, times] : after.threads) {
        const auto was = before.threads.find(tid);
        const long count = times.switches - (was == before.threads.end() ? 0 : was->second.switches);
        total += count;
        byName[times.name] += count;
    }
    cost.wakeUps = total / elapsed;
    cost.corePercent = 100.0 * double(after.cpuTicks - before.cpuTicks) / double(sysconf(_SC_CLK_TCK)) / elapsed;
    std::vector<std::pair<long, QString>> ranked;
    for (const auto& [name, count] : byName)
        if (count > 0)
            ranked.emplace_back(count, name);
    std::sort(ranked.rbegin(), ranked.rend());
    for (size_t i = 0; i < ranked.size() && i < 4; ++i)
        cost.busiest += QStringLiteral("%1%2 %3/s").arg(i ? QStringLiteral(", ") : QString(), ranked[i].second)
                            .arg(ranked[i].first / elapsed, 0, 'f', 1);
    return cost;
}

// One profile for every run, with a Roll of three pictures playing and five minutes between
// changes: the panel counts down. The store's settings are read once a process.
bool playingRoll()
{
    static const auto xdg = std::make_unique<test::TemporaryXdgDirs>();
    static const bool prepared = [] {
        DefaultsStore(paths::configDir() + QStringLiteral("/defaults.json")).setObject(preference_keys::isFirstLaunch, false);
        const QString folder = paths::cacheDir() + QStringLiteral("/bench-pictures");
        QDir().mkpath(folder);
        QStringList pictures;
        for (int i = 0; i < 3; ++i) {
            pictures << folder + QStringLiteral("/picture-%1.jpg").arg(i);
            bench::photograph(QSize(1366, 768), 11 + i, QColor(40 + 60 * i, 90, 150), QColor(220, 180 - 40 * i, 120))
                .save(pictures.last(), "JPEG", 90);
        }
        return bench::preparePlayingRoll(pictures, 300);
    }();
    return prepared;
}

void measure(benchmark::State& state, const QString& program, const char* label)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return skip(state, "needs dbus-daemon (scripts/setup installs it)");
    if (!test::Openbox::isInstalled() || QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        return skip(state, "needs openbox and trayer (scripts/setup installs them)");
    if (!playingRoll())
        return skip(state, "the Roll could not be prepared");
    QTemporaryDir runtime;
    test::XvfbDisplay screen({QStringLiteral("1366x768x24")});
    if (screen.name().isEmpty())
        return skip(state, "needs Xvfb");
    // A second start finds the first on the bus.
    test::ChildProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address=1")});
    if (!test::waitUntil([&] { return bus.canReadLine() || bus.state() == QProcess::NotRunning; }) || !bus.canReadLine())
        return skip(state, "dbus-daemon did not start");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(bus.readLine().trimmed()));
    environment.insert(QStringLiteral("DISPLAY"), screen.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // Nothing listens there: the Roll plays from the picture cache.
    environment.insert(QStringLiteral("VELORA_CATALOGUE_URL"), QStringLiteral("http://127.0.0.1:9/"));
    test::X11Probe probe(screen.name().toLatin1());
    const test::Openbox manager(screen.name(), [&] { return probe.property("_NET_SUPPORTING_WM_CHECK") != 0; });
    test::ChildProcess tray;
    tray.setProcessEnvironment(environment);
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                          QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("24")});
    if (!manager.isRunning() || !tray.waitForStarted() || !test::waitUntil([&] { return probe.systemTrayOwner() != 0; })) {
        state.SkipWithError("openbox or trayer did not start");
        test::stopProcess(tray);
        return;
    }
    test::ChildProcess velora;
    velora.setProcessEnvironment(environment);
    velora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    velora.start(program, {QStringLiteral("--login-item")});
    unsigned long icon = 0;
    Cost closed, open, roll;
    bool measured = false;
    if (test::waitUntil([&] { return (icon = probe.embeddedIcon()) != 0; }, std::chrono::seconds(60))) {
        for (auto _ : state) {
            const double scale = bench::smoke() ? 0.02 : 1.0;
            idleFor(kSettleSeconds * scale);
            closed = costOver(velora.processId(), kWindowSeconds * scale);
            probe.click(icon);
            if (!test::waitUntil([&] { return probe.shownUntitledWindow() != 0; }, std::chrono::seconds(20)))
                break;
            idleFor(kSettleSeconds * scale);
            open = costOver(velora.processId(), kWindowSeconds * scale);
            // The panel closed, a second start brings the main window, shown on the Roll.
            probe.pressKey("Escape");
            if (!test::waitUntil([&] { return probe.shownUntitledWindow() == 0; }))
                break;
            test::ChildProcess second;
            second.setProcessEnvironment(environment);
            second.start(program, {});
            second.waitForFinished(20000);
            unsigned long window = 0;
            if (!test::waitUntil([&] { return (window = probe.managedWindow(QStringLiteral("Velora"))) && probe.isViewable(window); },
                                 std::chrono::seconds(20)))
                break;
            // The Roll's tab, the middle of the three at the top of the window.
            probe.click(window, QPoint(probe.frame(window).width() / 2 - 8, 40));
            idleFor(kSettleSeconds * scale);
            if (const QString folder = qEnvironmentVariable("VELORA_SCREENSHOTS"); !folder.isEmpty())
                probe.root().save(folder + QStringLiteral("/main-window-roll.png"));
            roll = costOver(velora.processId(), kWindowSeconds * scale);
            measured = true;
        }
    }
    test::stopProcess(velora);
    test::stopProcess(tray);
    if (!measured) {
        state.SkipWithError("the tray item or its panel never showed");
        return;
    }
    state.counters["closed_wakeups_per_s"] = closed.wakeUps;
    state.counters["open_wakeups_per_s"] = open.wakeUps;
    state.counters["closed_core_percent"] = closed.corePercent;
    state.counters["open_core_percent"] = open.corePercent;
    state.counters["roll_wakeups_per_s"] = roll.wakeUps;
    state.counters["roll_core_percent"] = roll.corePercent;
    std::printf("%s: panel closed %.1f wake-ups/s, %.2f %% of a core (%s); panel open %.1f wake-ups/s, %.2f %% of a core "
                "(%s); open/closed %.2f (goal: open under 5 wake-ups/s); main window on the Roll %.1f wake-ups/s, %.2f %% of a "
                "core (%s)\n",
                label, closed.wakeUps, closed.corePercent, qPrintable(closed.busiest), open.wakeUps, open.corePercent,
                qPrintable(open.busiest), closed.wakeUps > 0 ? open.wakeUps / closed.wakeUps : 0.0, roll.wakeUps,
                roll.corePercent, qPrintable(roll.busiest));
}

void BM_PanelIdleCost(benchmark::State& state)
{
    measure(state, QStringLiteral(VELORA_PROGRAM), "this build");
}

void BM_PanelIdleCostReference(benchmark::State& state)
{
    const QString reference = qEnvironmentVariable("VELORA_BENCH_REFERENCE_PROGRAM");
    if (reference.isEmpty())
        return skip(state, "no VELORA_BENCH_REFERENCE_PROGRAM to compare with");
    measure(state, reference, "reference build");
}

} // namespace

BENCHMARK(BM_PanelIdleCost)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_PanelIdleCostReference)->Unit(benchmark::kSecond)->Iterations(1);
