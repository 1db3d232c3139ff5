#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace velora::test {

// A running process, as /proc tells it.
struct RunningProcess {
    qint64 pid = 0;
    qint64 parent = 0;
    QString name;
    QByteArray commandLine; // its arguments, each ended by a zero byte

    // The processes below `root`, children's children included. One that ended and waits to be
    // reaped is left out: it runs no more.
    static QList<RunningProcess> below(qint64 root);
    // Those of `processes` still running.
    static QList<RunningProcess> stillRunning(const QList<RunningProcess>& processes);
    // Whether a thread of process `pid` whose name starts with `threadName` sleeps in a system
    // call (a wait for a lock held by another process, in turns); nullopt where the kernel does
    // not tell what a thread waits in.
    static std::optional<bool> threadSleeps(qint64 pid, const QByteArray& threadName);
};

} // namespace velora::test
