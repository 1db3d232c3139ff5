#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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
};

} // namespace velora::test
