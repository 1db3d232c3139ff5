#pragma once

#include <QProcess>

namespace velora::test {

// Asks a child to end, and ends it for good when it will not.
inline void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace velora::test
