#include "Service/Service.h"

#include "UI/Appearance.h"
#include "account/TutorialViewController.h"
#include "Networking/Provider.h"
#include "data/Network/NetworkActivityManager.h"
#include "kit/Window.h"
#include "navigation/MainViewController.h"
#include "navigation/MainWindowController.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace velora {
namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// What of the web engine this process shows: its thread pool, its browser threads, or one of
// its helper processes among the children.
QStringList webEngineTraces()
{
    QStringList traces;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray name = readFile(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.startsWith("ThreadPool") || name.startsWith("Chrome_"))
            traces << QString::fromUtf8(name);
    }
    const QByteArray self = QByteArray::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // "pid (name) state ppid ...": the name may hold spaces, so read after its closing bracket.
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const auto fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self)
            traces << QStringLiteral("child ") + QString::fromUtf8(readFile(QStringLiteral("/proc/%1/comm").arg(pid)));
    }
    return traces;
}

// A first launch in a fresh process: the container and the main window with its first screen,
// the tutorial, as the program builds them.
void startAndShowTheFirstScreen()
{
    test::TemporaryXdgDirs xdg;
    DIProtocol& container = Service::shared();
    auto controller = std::make_shared<MainWindowController>(MainWindowController::Services{
        container.router(), container.preferences(), container.tracker(),
        container.activityManager()->networkActivityIndicatorVisible(), container.rater(), container.api()->authorized(),
        container.reachability(), container.appearance()});
    controller->showWindow();
    QCoreApplication::processEvents();
    const auto modal = controller->mainViewController()->modalViewController();
    if (!std::dynamic_pointer_cast<TutorialViewController>(modal)) {
        std::fputs("the first screen is not the tutorial\n", stderr);
        std::_Exit(2);
    }
    const QStringList traces = webEngineTraces();
    if (!traces.isEmpty()) {
        std::fprintf(stderr, "web engine: %s\n", qPrintable(traces.join(QStringLiteral(", "))));
        std::_Exit(1);
    }
    std::_Exit(0);
}

TEST(StartUp, TheFirstLaunchShowsItsFirstScreenWithoutStartingTheWebEngine)
{
    EXPECT_EXIT(startAndShowTheFirstScreen(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace velora
