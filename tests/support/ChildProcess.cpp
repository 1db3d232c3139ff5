#include "ChildProcess.h"

#include "StopProcess.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace velora::test {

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
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test died before the tie was made: nobody is left to kill this child.
        if (::getppid() != parent)
            ::_exit(1);
        if (modifier)
            modifier();
    });
}

} // namespace velora::test
