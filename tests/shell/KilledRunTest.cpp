#include "support/ChildProcess.h"
#include "support/RunningProcess.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace velora {

// A test run killed as a CI timeout kills it, while what it started runs: the program offscreen
// with its web engine, or on an X server of the test's own under its window manager and tray.
// None of them is left running.
TEST(AKilledTestRun, LeavesNoProcessOfItsOwn)
{
    struct Case {
        const char* test;
        QStringList running; // what runs when the test is killed
    };
    const Case cases[] = {
        {"ProgramTest.ATerminateSignalWhileTheFirstLaunchPageShowsEndsCleanly", {"velora", "QtWebEngineProc"}},
        {"ProgramTest.ASecondStartBringsTheMainWindowBackOnAMonitorThatIsLeft", {"Xvfb", "openbox", "trayer", "velora"}},
    };
    for (const char* program : {"Xvfb", "openbox", "trayer"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << "needs " << program << " (scripts/setup installs it)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        test::ChildProcess run;
        run.setStandardOutputFile(QProcess::nullDevice());
        run.setStandardErrorFile(QProcess::nullDevice());
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + c.test});
        ASSERT_TRUE(run.waitForStarted());
        QList<test::RunningProcess> started;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                started = test::RunningProcess::below(run.processId());
                return std::all_of(c.running.begin(), c.running.end(), [&](const QString& name) {
                    return std::any_of(started.begin(), started.end(),
                                       [&](const test::RunningProcess& process) { return process.name == name; });
                });
            },
            std::chrono::seconds(90)))
            << "the test run never had all of " << c.running.join(QStringLiteral(", ")).toStdString() << " running";
        ::kill(pid_t(run.processId()), SIGKILL);
        run.waitForFinished();

        const bool allEnded =
            test::waitUntil([&] { return test::RunningProcess::stillRunning(started).isEmpty(); }, std::chrono::seconds(20));
        QStringList left;
        for (const test::RunningProcess& process : test::RunningProcess::stillRunning(started)) {
            left << QStringLiteral("%1 %2").arg(process.name).arg(process.pid);
            ::kill(pid_t(process.pid), SIGKILL);
        }
        EXPECT_TRUE(allEnded) << "left running after the test run was killed: " << left.join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace velora
