#include "ChildProcess.h"

#include "StopProcess.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace velora::test {

void endWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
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

void ChildProcess::setChildProcessModifier(const std::function<void()>& modifier)
{
    QProcess::setChildProcessModifier([parent = ::getpid(), modifier] {
        endWithParent(parent);
        if (modifier)
            modifier();
    });
}

} // namespace velora::test
