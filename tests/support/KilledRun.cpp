/*
 * Starts this same test program again with a filter for one test, waits until the named processes
 * run below it, kills it with SIGKILL and checks that the processes seen below it end by
 * themselves.
 */
#include "KilledRun.h"

#include "ChildProcess.h"
#include "RunningProcess.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace velora::test {

void expectKilledRunLeavesNothing(const char* test, const QStringList& running)
{
    SCOPED_TRACE(test);
    ChildProcess run;
    run.setStandardOutputFile(QProcess::nullDevice());
    run.setStandardErrorFile(QProcess::nullDevice());
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    ASSERT_TRUE(run.waitForStarted());
    QList<RunningProcess> started;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Taken anew at each try, so the list kept for the check after the kill is the one in
            // which all the names were present.
            started = RunningProcess::below(run.processId());
            return std::all_of(running.begin(), running.end(), [&](const QString& name) {
                return std::any_of(started.begin(), started.end(),
                                   [&](const RunningProcess& process) { return process.name == name; });
            });
        },
        std::chrono::seconds(90)))
        << "the test run never had all of " << running.join(QStringLiteral(", ")).toStdString() << " running";
    ::kill(pid_t(run.processId()), SIGKILL);
    run.waitForFinished();

    const bool allEnded =
        waitUntil([&] { return RunningProcess::stillRunning(started).isEmpty(); }, std::chrono::seconds(20));
    QStringList left;
    // Asked again after the wait, so a process that ends in between is missing from the message
    // although the expectation still fails.
    for (const RunningProcess& process : RunningProcess::stillRunning(started)) {
        left << QStringLiteral("%1 %2").arg(process.name).arg(process.pid);
        ::kill(pid_t(process.pid), SIGKILL);
    }
    EXPECT_TRUE(allEnded) << "left running after the test run was killed: " << left.join(QStringLiteral(", ")).toStdString();
}

} // namespace velora::test
