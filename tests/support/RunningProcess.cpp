/*
 * Answers questions about processes from /proc. below() and stillRunning() each take a fresh
 * snapshot through running() and filter it, so their results describe the moment of the call;
 * threadSleeps() reads one process's task folder directly.
 */
#include "RunningProcess.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace velora::test {

namespace {

// Every running process of the machine.
QList<RunningProcess> running()
{
    QList<RunningProcess> all;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        // A process may end between the listing and these reads: a failed open, or a stat text
        // without parentheses, leaves it out.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, the last parenthesis ends it.
        const QByteArray fields = stat.readAll();
        const qsizetype open = fields.indexOf('(');
        const qsizetype close = fields.lastIndexOf(')');
        // Skips the parenthesis and the blank after it: "42 (a (b) c) S 7 ..." gives the name "a
        // (b) c", rest[0] "S" and rest[1] "7", the parent.
        const QList<QByteArray> rest = fields.mid(close + 2).split(' ');
        if (open < 0 || close < open || rest.size() < 2 || rest[0] == "Z")
            continue;
        all.append({pid, rest[1].toLongLong(), QString::fromLocal8Bit(fields.mid(open + 1, close - open - 1)),
                    command.readAll()});
    }
    return all;
}

} // namespace

QList<RunningProcess> RunningProcess::below(qint64 root)
{
    const QList<RunningProcess> all = running();
    QList<RunningProcess> found;
    // Goes level by level: with 11 under 10 and 12 under 11, root 10 yields 11, then 12. The root
    // itself is not in the result.
    QList<qint64> parents{root};
    while (!parents.isEmpty()) {
        const qint64 parent = parents.takeFirst();
        for (const RunningProcess& process : all)
            if (process.parent == parent) {
                found.append(process);
                parents.append(process.pid);
            }
    }
    return found;
}

QList<RunningProcess> RunningProcess::stillRunning(const QList<RunningProcess>& processes)
{
    const QList<RunningProcess> all = running();
    QList<RunningProcess> left;
    // The same pid under the same name: not another process that took a freed id.
    for (const RunningProcess& process : processes)
        if (std::any_of(all.begin(), all.end(),
                        [&](const RunningProcess& now) { return now.pid == process.pid && now.name == process.name; }))
            left.append(process);
    return left;
}

// The first matching thread found asleep settles it. The kernel keeps 15 characters of a thread's
// name, so a longer `threadName` matches none.
std::optional<bool> RunningProcess::threadSleeps(qint64 pid, const QByteArray& threadName)
{
    bool told = false;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        QFile call(tasks.filePath(task + QStringLiteral("/syscall")));
        if (!name.open(QIODevice::ReadOnly) || !name.readAll().startsWith(threadName) || !call.open(QIODevice::ReadOnly))
            continue;
        // The first word is the call's number, or "running" for a thread in no call. An empty read
        // tells nothing, and if no matching thread tells more, the result is nullopt.
        const QByteArray number = call.readAll().split(' ').value(0).trimmed();
        told = told || !number.isEmpty();
        // nanosleep, clock_nanosleep
        if (number == "35" || number == "230")
            return true;
    }
    return told ? std::optional<bool>(false) : std::nullopt;
}

} // namespace velora::test
