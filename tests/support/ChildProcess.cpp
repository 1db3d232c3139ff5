/*
 * Ties a child to its parent's life: the constructor installs a hook that runs between fork and
 * exec, and the destructor stops whatever still runs.
 */
#include "ChildProcess.h"

#include "StopProcess.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace velora::test {

void endWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after the call above; one already gone shows
    // as a changed parent id.
    if (::getppid() != parent)
        ::_exit(1);
}

ChildProcess::ChildProcess()
{
    setChildProcessModifier({});
}

ChildProcess::~ChildProcess()
{
    stopProcess(*this);
}

int ChildProcess::execute(const QString& program, const QStringList& arguments)
{
    ChildProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1))
        return -2;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void ChildProcess::setChildProcessModifier(const std::function<void()>& modifier)
{
    // The capture takes the id here, in the parent; inside the hook getpid() would give the
    // child's own.
    QProcess::setChildProcessModifier([parent = ::getpid(), modifier] {
        endWithParent(parent);
        if (modifier) {
            modifier();
            // Again, as a change of user clears the tie.
            endWithParent(parent);
        }
    });
}

} // namespace velora::test
