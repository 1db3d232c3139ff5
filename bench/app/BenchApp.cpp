// The whole program against Variety, the wallpaper changer Debian ships, on one Xvfb at 3840x2160
// that runs without server resets: how long a start takes until the tray icon is embedded and the
// root shows the picture again, how much memory the program holds once idle, and how often it
// wakes while idle. Both programs are started, watched and read the same way, from outside.
#include "Cachory/Cachory.h"
#include "Model/Collection.h"
#include "Model/Image.h"
#include "Preferences/UserDefaults.h"
#include "data/Storage/RealmStorageService.h"
#include "desktop/Screen.h"
#include "foundation/DefaultsStore.h"
#include "foundation/HttpClient.h"
#include "foundation/SecretStore.h"
#include "player/PictureLoader.h"
#include "player/QueueWorker.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/qt/MainScheduler.h"
#include "support/FakeReachability.h"
#include "support/FakeScreenMonitor.h"
#include "support/FakeSleepMonitor.h"
#include "support/StopProcess.h"

#include "Photograph.h"
#include "PlayingRoll.h"
#include "RootWatcher.h"
#include "SilentTracker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <grp.h>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace velora;
using namespace std::chrono_literals;

// Must match the -screen argument given to Xvfb in main; the pictures are generated at this size
// too, so they fill the root without scaling.
const QSize kScreen(3840, 2160);
// Counted starts of each program. Velora gets one more, uncounted, which puts the first picture on
// the root.
constexpr int kStarts = 5;
constexpr double kSettle = 30.0;
constexpr double kIdle = 60.0;
// Both programs would change the picture after five minutes: longer than a run.
constexpr double kInterval = 300.0;
// A system account, created on demand by User::make() when the benchmark runs as root.
const char* const kUser = "velora-bench";
const QColor kPlain(32, 64, 96);

// Monotonic seconds, the clock the milestone lines also use, so times from the two processes can
// be subtracted.
double now()
{
    return bench::monotonicSeconds();
}

// Sorts its own copy and takes the middle element: 0.30, 0.26, 0.41, 0.28 and 0.33 s give index 2
// of the sorted values, 0.30. No values give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Set by SIGINT or SIGTERM: every wait ends, and the run stops, stopping its children.
std::atomic<bool> interrupted{false};

// Runs the Qt event loop until done() holds, the limit in seconds passes or a signal arrives. It
// does not say which of these ended it, so callers test their condition again afterwards. The
// condition is polled with a 2 ms sleep between rounds, which also bounds how finely a time taken
// inside done() can be read.
void pump(const std::function<bool()>& done, double limit)
{
    const double end = now() + limit;
    while (!interrupted && !done() && now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(2ms);
    }
}

// The root back to a plain colour, with no picture named: what a fresh session shows.
void plainRoot(Display* display)
{
    const ::Window root = DefaultRootWindow(display);
    XColor colour{};
    // X colours have 16 bits a channel. Multiplying by 257 repeats the byte, so 32 becomes 8224
    // (0x2020) and 255 would become 65535.
    colour.red = kPlain.red() * 257;
    colour.green = kPlain.green() * 257;
    colour.blue = kPlain.blue() * 257;
    XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &colour);
    XSetWindowBackground(display, root, colour.pixel);
    // A new background shows only once the window is cleared.
    XClearWindow(display, root);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        XDeleteProperty(display, root, XInternAtom(display, name, False));
    // Waits until the server has handled the requests, so the root is plain before the caller
    // starts its clock.
    XSync(display, False);
}

// A window of the process, reparented away from the root and viewable: its tray icon, embedded.
bool embeddedIcon(Display* display, qint64 pid)
{
    const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    const ::Window root = DefaultRootWindow(display);
    // Walks the window tree depth first and stops at the first match. The depth is 0 for the
    // root's own children, which are searched but not matched themselves: a top-level window of
    // the process is not an embedded icon.
    std::function<bool(::Window, int)> walk = [&](::Window window, int depth) {
        ::Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // A window may disappear while the tree is walked; a failed query counts as nothing found
        // below it.
        if (!XQueryTree(display, window, &rootOut, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) {
            const ::Window child = children[i];
            if (depth > 0) {
                Atom type;
                int format;
                unsigned long items, remaining;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(display, child, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining,
                                       &data) == Success && items == 1 && data) {
                    XWindowAttributes attributes;
                    // Xlib hands 32-bit properties over as an array of unsigned long, also where a
                    // long has 64 bits, hence the cast. IsViewable needs the window and all its
                    // ancestors mapped, so an icon inside a hidden tray does not count.
                    found = qint64(*reinterpret_cast<unsigned long*>(data)) == pid &&
                            XGetWindowAttributes(display, child, &attributes) && attributes.map_state == IsViewable;
                }
                if (data)
                    XFree(data);
            }
            found = found || walk(child, depth + 1);
        }
        if (children)
            XFree(children);
        return found;
    };
    return walk(root, 0);
}

// Figures in MiB; 0 stands for one that could not be read.
struct ProcessFigures {
    double rssMiB = 0;
    double pssMiB = 0;
};

ProcessFigures memoryOf(qint64 pid)
{
    ProcessFigures figures;
    // Finds the line that starts with the name and a colon and converts its kB to MiB: "VmRSS:
    // 204800 kB" gives 200. The colon keeps "Pss" from matching longer names such as "Pss_Anon".
    // An unreadable file or an absent line gives 0.
    const auto field = [](const QString& path, const QString& name) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0.0;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith(name.toLatin1() + ':'))
                return line.mid(name.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
        return 0.0;
    };
    figures.rssMiB = field(QStringLiteral("/proc/%1/status").arg(pid), QStringLiteral("VmRSS"));
    // PSS divides each shared page among the processes that map it, while VmRSS counts it in full,
    // so the two differ by what is shared.
    figures.pssMiB = field(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), QStringLiteral("Pss"));
    return figures;
}

// Voluntary context switches of every thread of the process, by thread id and name.
std::map<qint64, std::pair<QString, long>> switchesOf(qint64 pid)
{
    std::map<qint64, std::pair<QString, long>> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread can end between the listing and this read; it is then left out.
        QFile file(tasks.filePath(task + QStringLiteral("/status")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString name;
        long count = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                name = QString::fromUtf8(line.mid(5).trimmed());
            // Matching from the start of the line leaves out "nonvoluntary_ctxt_switches:". The
            // prefix is 24 characters long, so mid(24) begins right after the colon.
            if (line.startsWith("voluntary_ctxt_switches:"))
                count = line.mid(24).trimmed().toLong();
        }
        threads[task.toLongLong()] = {name, count};
    }
    return threads;
}

// What idle() gathers for one program; busiest names at most six threads, the most active first.
struct IdleFigures {
    ProcessFigures memory;
    double switchesPerSecond = 0;
    QStringList busiest;
};

// Memory `kSettle` seconds after the first picture change, then wake-ups over `kIdle` seconds.
IdleFigures idle(qint64 pid, double changedAt)
{
    IdleFigures figures;
    // Waits only for what is left of the settling time. With the change at 100 s and the clock at
    // 103 s that is 27 s; a time already past gives 0 instead of a negative limit.
    pump([] { return false; }, std::max(0.0, changedAt + kSettle - now()));
    figures.memory = memoryOf(pid);
    const auto before = switchesOf(pid);
    const double start = now();
    pump([] { return false; }, kIdle);
    const auto after = switchesOf(pid);
    // Divides by the time measured rather than by kIdle, since the wait can run over a little or
    // be cut short by a signal.
    const double seconds = now() - start;
    long total = 0;
    std::vector<std::pair<long, QString>> byThread;
    for (const auto& [tid, entry] : after) {
        const auto was = before.find(tid);
        // A thread that began during the window counts from zero. One that ended during it is
        // absent from the second reading and adds nothing to the total.
        const long count = entry.second - (was == before.end() ? 0 : was->second.second);
        total += count;
        if (count > 0)
            byThread.emplace_back(count, QStringLiteral("%1 (%2)").arg(entry.first).arg(tid));
    }
    // Reverse iterators sort the largest count to the front.
    std::sort(byThread.rbegin(), byThread.rend());
    for (size_t i = 0; i < byThread.size() && i < 6; ++i)
        figures.busiest.append(QStringLiteral("%1: %2").arg(byThread[i].second).arg(byThread[i].first));
    // Six switches over 60 s give 0.1 per second, the limit the report names as Velora's goal.
    figures.switchesPerSecond = double(total) / seconds;
    return figures;
}

// Children that are always stopped: politely, then for good, newest first.
class Children {
public:
    // Ended by the kernel too should the benchmark die without cleaning up.
    QProcess& add()
    {
        processes_.push_back(std::make_unique<QProcess>());
        // The modifier runs in the child between fork and exec, and the parent-death signal
        // survives an ordinary exec.
        processes_.back()->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        return *processes_.back();
    }
    static void stop(QProcess& process) { test::stopProcess(process); }
    ~Children()
    {
        // Newest first, so programs end before the session bus, the tray host and the X server
        // they were started after.
        for (auto it = processes_.rbegin(); it != processes_.rend(); ++it)
            stop(**it);
    }

private:
    // Held by pointer, so the references add() returns stay valid while the vector grows.
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// The first line a child prints on standard output, waited for with a bound.
QString firstLine(QProcess& process, int milliseconds = 10000)
{
    // waitForReadyRead() works without a running event loop, which matters for Xvfb, read before
    // the application object exists. The wait goes in 100 ms slices, so a child that exits ends it
    // early. A child that printed nothing gives an empty string, which main treats as a failed
    // start.
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine() && timer.elapsed() < milliseconds && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(100);
    return QString::fromUtf8(process.readLine()).trimmed();
}

// How a program is started as the unprivileged user Variety insists on.
struct User {
    bool switched = false;
    uid_t uid = 0;
    gid_t gid = 0;

    // Without root there is no other user to switch to: the result has switched unset and commands
    // run as the caller. As root, the account is looked up, created if absent and looked up again;
    // nullopt means that it still does not exist.
    static std::optional<User> make()
    {
        User user;
        if (geteuid() != 0)
            return user;
        if (!getpwnam(kUser))
            QProcess::execute(QStringLiteral("useradd"), {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                                                         QString::fromLatin1(kUser)});
        const passwd* entry = getpwnam(kUser);
        if (!entry)
            return std::nullopt;
        user.switched = true;
        user.uid = entry->pw_uid;
        user.gid = entry->pw_gid;
        return user;
    }
    void own(const QString& path) const
    {
        // Does nothing unless the user was switched. A failure is reported but does not stop the
        // run.
        if (switched && ::chown(path.toLocal8Bit().constData(), uid, gid) != 0)
            std::fprintf(stderr, "cannot hand %s over to %s\n", qPrintable(path), kUser);
    }
    // The command, through setpriv, with exactly this environment.
    void start(QProcess& process, const QString& program, const QStringList& arguments, const QStringList& environment) const
    {
        QStringList line;
        // A change of user clears the parent-death signal: setpriv sets it again after it.
        if (switched)
            line << QStringLiteral("--reuid=%1").arg(uid) << QStringLiteral("--regid=%1").arg(gid)
                 << QStringLiteral("--clear-groups") << QStringLiteral("--pdeathsig=SIGTERM") << QStringLiteral("env");
        // As root the whole command reads "setpriv --reuid=… --regid=… --clear-groups
        // --pdeathsig=SIGTERM env -i NAME=value … program arguments"; otherwise it begins at "env
        // -i". The -i drops everything inherited, so the list must hold all that the program
        // needs, PATH included.
        line << QStringLiteral("-i") << environment << program << arguments;
        if (switched)
            process.start(QStringLiteral("setpriv"), line);
        else
            process.start(QStringLiteral("env"), line);
    }
};

// Variety's shipped configuration with a folder of the same pictures as its only source,
// nothing from the internet, no sync or statistics, a change at start, and its first run done.
bool prepareVariety(const QString& home, const QString& pictures, const User& user)
{
    const QString folder = home + QStringLiteral("/.config/variety");
    QDir().mkpath(folder);
    QFile shipped(QStringLiteral("/usr/share/variety/config/variety.conf"));
    if (!shipped.open(QIODevice::ReadOnly))
        return false;
    // Keys to override in the shipped file. A key that the file lacks is not added.
    const QHash<QString, QString> wanted{{"change_on_start", "True"},     {"change_interval", QString::number(int(kInterval))},
                                         {"internet_enabled", "False"},   {"sync_enabled", "False"},
                                         {"stats_enabled", "False"},      {"smart_enabled", "False"},
                                         {"smart_notice_shown", "True"},  {"smart_register_shown", "True"},
                                         {"stats_notice_shown", "True"}};
    QStringList out;
    // Copies the file line by line. At "[sources]" the header is followed by the single folder
    // source, and the shipped lines are dropped until the next section header turns the flag off
    // again.
    bool inSources = false;
    for (const QString& line : QString::fromUtf8(shipped.readAll()).split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            inSources = trimmed == QStringLiteral("[sources]");
            out << line;
            if (inSources)
                out << QStringLiteral("src1 = True|folder|%1").arg(pictures);
            continue;
        }
        if (inSources)
            continue;
        const QString key = trimmed.section('=', 0, 0).trimmed();
        // Comments and unknown keys pass through unchanged; a wanted key is rewritten, for example
        // to "change_interval = 300".
        if (!trimmed.startsWith('#') && trimmed.contains('=') && wanted.contains(key))
            out << QStringLiteral("%1 = %2").arg(key, wanted.value(key));
        else
            out << line;
    }
    // True only if the whole content was accepted by the file, so a short write fails the
    // preparation.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder + '/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (!write(QStringLiteral("variety.conf"), out.join('\n').toUtf8()) || !write(QStringLiteral(".firstrun"), "bench\n") ||
        !write(QStringLiteral(".version"), "0.8.10\n"))
        return false;
    // Changing an owner does not reach into a folder, so each level and each file is named. As
    // root they were all created as root's, and Variety could not write to them.
    for (const QString& path : {home, home + "/.config", folder, folder + "/variety.conf", folder + "/.firstrun",
                                folder + "/.version"})
        user.own(path);
    return true;
}

// For each milestone name, one value for every run whose output held it, ready for median().
struct Milestones {
    std::map<QString, std::vector<double>> since;
};

// "milestone <name> <monotonic seconds>" lines of a run, as seconds since the launch.
void readMilestones(const QString& path, double launch, Milestones& into)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // With a launch at 1200.10, the line "milestone tray 1200.35" gives 0.25 s under "tray". Other
    // lines in the error output are ignored.
    static const QRegularExpression line(QStringLiteral("^milestone (\\S+) ([0-9.]+)$"));
    std::map<QString, double> first;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const auto match = line.match(QString::fromUtf8(raw).trimmed());
        // A name printed more than once in a run counts by its first time.
        if (match.hasMatch() && !first.count(match.captured(1)))
            first[match.captured(1)] = match.captured(2).toDouble() - launch;
    }
    for (const auto& [name, seconds] : first)
        into.since[name].push_back(seconds);
}

// One entry in seconds for each counted start.
struct StartFigures {
    std::vector<double> seconds;
    double lastChange = 0; // when the last start's picture reached the root
    int picture = -1;
};

} // namespace

// Sets up a private X server, scratch folders, two pictures and a tray host, then measures Velora
// and after it Variety, and prints the report last. Any step that fails returns 1 with a message;
// the Children object then stops whatever is still running.
int main(int argc, char** argv)
{
    struct sigaction action = {};
    // The handler only sets the flag. pump() sees it, and the checks after each idle() turn it
    // into an early return.
    action.sa_handler = [](int) { interrupted = true; };
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Declared before the application and so destroyed after it: the X server is still there when
    // Qt closes its connection.
    Children children;
    // A server of our own at a free display, so nothing else draws on the root.
    QProcess& xvfb = children.add();
    // With -displayfd 1 the server picks a free display and prints its number on standard output;
    // a 1 there becomes ":1". -noreset keeps the server and its root as they are when the last
    // client leaves, as happens between starts.
    xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "3840x2160x24", "-noreset", "-nolisten", "tcp"});
    if (!xvfb.waitForStarted()) {
        std::fprintf(stderr, "Xvfb is not installed (scripts/setup)\n");
        return 1;
    }
    const QString number = firstLine(xvfb);
    if (number.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QString display = ':' + number;
    // Set before QGuiApplication and XOpenDisplay(), which both read DISPLAY, and inherited by the
    // children that get no environment of their own.
    qputenv("DISPLAY", display.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Without these two, neither the desktop nor the bus of the calling session can influence the
    // run.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // QTemporaryDir makes a folder that only its owner can enter. It is opened to 0755 because
    // Variety's user has to reach the pictures and its own home inside it.
    QTemporaryDir scratch;
    ::chmod(scratch.path().toLocal8Bit().constData(), 0755);
    const QString home = scratch.path() + QStringLiteral("/velora");
    // Points settings, data, cache and runtime files into the scratch folder, away from the
    // caller's own. Velora inherits the values through systemEnvironment().
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home + '/' + name;
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    }
    ::chmod((home + "/XDG_RUNTIME_DIR").toLocal8Bit().constData(), 0700);

    QGuiApplication application(argc, argv);
    rx::installMainSchedulers();
    Display* x = XOpenDisplay(nullptr);

    // The pictures both programs show, readable by the unprivileged user.
    const QString folder = scratch.path() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    ::chmod(folder.toLocal8Bit().constData(), 0755);
    const QColor colours[2][2] = {{QColor(40, 90, 160), QColor(230, 180, 120)}, {QColor(20, 120, 60), QColor(200, 60, 90)}};
    QStringList pictures;
    std::vector<QImage> decoded;
    for (int i = 0; i < 2; ++i) {
        pictures << folder + QStringLiteral("/picture-%1.jpg").arg(i);
        // The seed (11, then 12) and the colours differ, so the two pictures can be told apart on
        // the root.
        bench::photograph(kScreen, 11 + i, colours[i][0], colours[i][1]).save(pictures.last(), "JPEG", 90);
        // Read back from the saved file: JPEG is lossy, so the watcher needs the pixels a program
        // gets by decoding it, not the ones generated.
        decoded.push_back(QImage(pictures.last()).convertToFormat(QImage::Format_RGB32));
    }
    bench::RootWatcher root(decoded);

    // A tray host, as a small desktop runs one.
    QProcess& trayer = children.add();
    trayer.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--height", "32"});
    if (!trayer.waitForStarted()) {
        std::fprintf(stderr, "trayer is not installed (scripts/setup)\n");
        return 1;
    }
    const Atom traySelection = XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False);
    // The tray host owns this selection once it accepts icons. Waiting here, for up to 10 s, keeps
    // its own start out of the first launch's time.
    pump([&] { return XGetSelectionOwner(x, traySelection) != None; }, 10);

    // Found relative to the benchmark's own executable, so the build's folder layout matters.
    const QString velora = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/velora");
    if (!QFile::exists(velora)) {
        std::fprintf(stderr, "%s is not built\n", qPrintable(velora));
        return 1;
    }

    // Velora: its own session bus, started before the clock runs, as Variety's is.
    QProcess& veloraBus = children.add();
    veloraBus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    const QString veloraBusAddress = firstLine(veloraBus);
    if (veloraBusAddress.isEmpty()) {
        std::fprintf(stderr, "no session bus for Velora (dbus-daemon)\n");
        return 1;
    }
    // Runs after the XDG folders are set and before the first launch, which takes its picture from
    // this Roll.
    if (!bench::preparePlayingRoll(pictures, kInterval)) {
        std::fprintf(stderr, "the Roll could not be prepared\n");
        return 1;
    }
    QProcessEnvironment veloraEnvironment = QProcessEnvironment::systemEnvironment();
    veloraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), veloraBusAddress);
    veloraEnvironment.insert(QStringLiteral("HOME"), home);
    veloraEnvironment.insert(QStringLiteral("VELORA_MILESTONES"), QStringLiteral("1"));
    // Nothing listens there: the catalogue is down, and nothing at start waits for it.
    veloraEnvironment.insert(QStringLiteral("VELORA_CATALOGUE_URL"), QStringLiteral("http://127.0.0.1:9/"));
    // The Chromium sandbox inside Qt WebEngine refuses to run as root.
    if (geteuid() == 0)
        veloraEnvironment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    Milestones milestones;
    std::vector<double> embeddedAt, rootAt;
    int veloraPicture = -1;
    const auto startVelora = [&](QProcess& process, int run) {
        process.setProcessEnvironment(veloraEnvironment);
        // Each run has its own files; readMilestones() later reads the .err one.
        process.setStandardOutputFile(home + QStringLiteral("/velora-%1.out").arg(run));
        process.setStandardErrorFile(home + QStringLiteral("/velora-%1.err").arg(run));
        // As at login: the tray item and the desktop, no window.
        process.start(velora, {QStringLiteral("--login-item")});
    };

    // The first start sets a picture from the Roll; each start after it restores that one.
    StartFigures ours;
    QProcess* lastVelora = nullptr;
    // Six launches for kStarts = 5: run 0 fixes which picture is expected, runs 1 to 5 are timed.
    for (int run = 0; run <= kStarts; ++run) {
        // The root is made plain before the watcher is reset, so a picture left by the previous
        // run cannot pass for this one's.
        plainRoot(x);
        root.reset();
        QProcess& process = children.add();
        // Taken before the process is created, so the figures include fork, exec and library
        // loading.
        const double launch = now();
        startVelora(process, run);
        if (!process.waitForStarted()) {
            std::fprintf(stderr, "velora did not start\n");
            return 1;
        }
        // The first start may set either picture; the later ones must bring back that one.
        const auto restored = [&]() -> std::optional<std::pair<double, int>> {
            if (run == 0)
                return root.seenAny();
            if (const auto at = root.seen(veloraPicture))
                return std::pair(*at, veloraPicture);
            return std::nullopt;
        };
        std::optional<double> embedded;
        // Keeps the first moment the icon was found and then stops searching the window tree; the
        // wait ends when both icon and picture are there, or after 30 s.
        pump([&] {
            if (!embedded && embeddedIcon(x, process.processId()))
                embedded = now();
            return embedded && restored();
        }, 30);
        const auto seen = restored();
        if (!embedded || !seen) {
            std::fprintf(stderr, "Velora start %d: %s\n", run,
                         !seen ? "the picture never reached the root" : "the tray icon was never embedded");
            return 1;
        }
        if (run == 0) {
            veloraPicture = seen->second;
        } else {
            // A start is over when the later of the two is done: launched at 100.00 s, icon at
            // 100.40 and picture at 100.62 make 0.62 s.
            ours.seconds.push_back(std::max(*embedded, seen->first) - launch);
            embeddedAt.push_back(*embedded - launch);
            rootAt.push_back(seen->first - launch);
            ours.lastChange = seen->first;
        }
        // The last process is left running, since idle() measures it next; the others are stopped
        // before the next launch.
        if (run < kStarts) {
            Children::stop(process);
            readMilestones(home + QStringLiteral("/velora-%1.err").arg(run), launch, milestones);
            if (run > 0 && process.exitStatus() != QProcess::NormalExit)
                std::fprintf(stderr, "Velora start %d did not end cleanly\n", run);
        } else {
            lastVelora = &process;
            // The last start's milestones are read once it has printed them.
            readMilestones(home + QStringLiteral("/velora-%1.err").arg(run), launch, milestones);
        }
    }
    const IdleFigures veloraIdle = idle(lastVelora->processId(), ours.lastChange);
    // An interrupted wait leaves figures from too short a window, so nothing is reported.
    if (interrupted)
        return 1;
    // Stopped before Variety starts, so that two programs do not draw on the same root.
    Children::stop(*lastVelora);

    // Variety, as the unprivileged user, with a session bus and runtime folder of its own.
    const auto user = User::make();
    if (!user) {
        std::fprintf(stderr, "no user %s to run Variety as\n", kUser);
        return 1;
    }
    const QString varietyHome = scratch.path() + QStringLiteral("/variety");
    const QString varietyRuntime = varietyHome + QStringLiteral("/runtime");
    QDir().mkpath(varietyRuntime);
    ::chmod(varietyRuntime.toLocal8Bit().constData(), 0700);
    // Handed over after the 0700 mode is set: only the owner may enter the runtime folder, so it
    // has to belong to Variety's user.
    user->own(varietyRuntime);
    if (!QFile::exists(QStringLiteral("/usr/bin/variety")) || !prepareVariety(varietyHome, folder, *user)) {
        std::fprintf(stderr, "Variety is not installed (scripts/setup --bench)\n");
        return 1;
    }
    // The complete environment, as User::start() passes nothing else on.
    QStringList varietyEnvironment{"HOME=" + varietyHome, "XDG_RUNTIME_DIR=" + varietyRuntime, "DISPLAY=" + display,
                                   "XDG_CURRENT_DESKTOP=i3", "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
    QProcess& varietyBus = children.add();
    user->start(varietyBus, QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"}, varietyEnvironment);
    const QString varietyBusAddress = firstLine(varietyBus);
    if (varietyBusAddress.isEmpty()) {
        std::fprintf(stderr, "no session bus for Variety (dbus-daemon)\n");
        return 1;
    }
    // Added only now because the address is known once the bus has printed it; the bus itself
    // started without it.
    varietyEnvironment << "DBUS_SESSION_BUS_ADDRESS=" + varietyBusAddress;

    StartFigures theirs;
    QProcess* lastVariety = nullptr;
    // No uncounted run here: either picture on the root ends a start, so there is none to fix
    // beforehand.
    for (int run = 0; run < kStarts; ++run) {
        plainRoot(x);
        root.reset();
        QProcess& process = children.add();
        process.setStandardOutputFile(home + QStringLiteral("/variety-%1.out").arg(run));
        process.setStandardErrorFile(home + QStringLiteral("/variety-%1.err").arg(run));
        const double launch = now();
        user->start(process, QStringLiteral("variety"), {}, varietyEnvironment);
        if (!process.waitForStarted()) {
            std::fprintf(stderr, "Variety did not start\n");
            return 1;
        }
        pump([&] { return root.seenAny().has_value(); }, 30);
        const auto seen = root.seenAny();
        if (!seen) {
            std::fprintf(stderr, "Variety start %d: the root never changed (see %s)\n", run,
                         qPrintable(home + QStringLiteral("/variety-%1.err").arg(run)));
            return 1;
        }
        // The tray icon is not waited for here, so the clock stops at the picture alone.
        theirs.seconds.push_back(seen->first - launch);
        theirs.lastChange = seen->first;
        if (run < kStarts - 1)
            Children::stop(process);
        else
            lastVariety = &process;
    }
    const IdleFigures varietyIdle = idle(lastVariety->processId(), theirs.lastChange);
    if (interrupted)
        return 1;
    Children::stop(*lastVariety);

    const auto ms = [](double seconds) { return seconds * 1e3; };
    // Both medians come from kStarts values, Velora's uncounted run left out.
    const double ourStart = median(ours.seconds), theirStart = median(theirs.seconds);
    std::printf("Start-up, launch to the root showing the picture again (median of %d):\n", kStarts);
    std::printf("  Variety: %.0f ms (launch to the root changed; about 1300 ms on the reference machine)\n", ms(theirStart));
    std::printf("  Velora:  %.0f ms (launch to tray icon embedded and the picture restored)\n", ms(ourStart));
    std::printf("  Velora / Variety = %.2f (goal: below 0.25)\n", theirStart > 0 ? ourStart / theirStart : 0.0);
    std::printf("  where Velora's time went (medians, since the launch):\n");
    const std::pair<const char*, const char*> steps[] = {
        {"main", "entered main"}, {"container", "container built"}, {"tray", "tray item shown"},
        {"set-delay", "set scheduled (then the fixed 200 ms)"}, {"set", "set on the root"}};
    // A step that no run printed is skipped instead of shown as 0 ms.
    for (const auto& [key, label] : steps)
        if (milestones.since.count(key) && !milestones.since[key].empty())
            std::printf("    %-40s %6.0f ms\n", label, ms(median(milestones.since[key])));
    std::printf("    %-40s %6.0f ms\n", "tray icon embedded (seen from outside)", ms(median(embeddedAt)));
    std::printf("    %-40s %6.0f ms\n", "root shows the picture (seen from outside)", ms(median(rootAt)));

    // A zero divisor, from a figure that could not be read, prints as 0.00 instead of dividing by
    // zero.
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("Memory, idle, %.0f s after the first picture change:\n", kSettle);
    std::printf("  Variety: VmRSS %.1f MiB, PSS %.1f MiB (VmRSS about 100 MB on the reference machine)\n",
                varietyIdle.memory.rssMiB, varietyIdle.memory.pssMiB);
    std::printf("  Velora:  VmRSS %.1f MiB, PSS %.1f MiB\n", veloraIdle.memory.rssMiB, veloraIdle.memory.pssMiB);
    std::printf("  Velora / Variety = %.2f (VmRSS), %.2f (PSS) (goal: below 0.5)\n",
                ratio(veloraIdle.memory.rssMiB, varietyIdle.memory.rssMiB), ratio(veloraIdle.memory.pssMiB, varietyIdle.memory.pssMiB));
    std::printf("Idle wake-ups, voluntary context switches of all threads over %.0f s:\n", kIdle);
    std::printf("  Variety: %.2f /s (about 1.9 /s on the reference machine)\n", varietyIdle.switchesPerSecond);
    std::printf("  Velora:  %.2f /s (goal: below 0.1 /s)\n", veloraIdle.switchesPerSecond);
    if (!veloraIdle.busiest.isEmpty())
        std::printf("  Velora's threads that woke: %s\n", qPrintable(veloraIdle.busiest.join(QStringLiteral(", "))));
    // Closed while Xvfb still runs; the Children destructor stops the server after this.
    XCloseDisplay(x);
    return 0;
}
