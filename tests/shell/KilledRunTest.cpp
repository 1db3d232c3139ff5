#include "support/KilledRun.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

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
    for (const Case& c : cases)
        test::expectKilledRunLeavesNothing(c.test, c.running);
}

} // namespace velora
