/*
 * Runs a program to its end while the calling thread blocks, and returns its output only if it
 * started, finished in time and ended with status 0. Each way to fail writes its own console line.
 */
#include "desktop/Tool.h"

#include "foundation/Console.h"

#include <QProcess>

namespace velora::desktop {

std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments,
                                  std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(int(timeout.count()))) {
        console(QStringLiteral("Cannot run %1: %2").arg(program, process.errorString()));
        return std::nullopt;
    }
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        // Waits for the killed process to end before QProcess is destroyed.
        process.waitForFinished();
        console(QStringLiteral("%1 did not answer within %2 ms").arg(program).arg(timeout.count()));
        return std::nullopt;
    }
    // The exit code means something only after a normal exit, so the status is checked first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        console(QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

} // namespace velora::desktop
