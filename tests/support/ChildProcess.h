#pragma once

#include <QProcess>

#include <functional>

#include <sys/types.h>

namespace velora::test {

// In a child forked from `parent`, before it runs its program: the child is killed when the test
// dies, also when the test died as it forked. System calls only; a change of user clears it, so
// a child that changes user calls it after.
void endWithParent(pid_t parent);

// A process the test starts that never outlives it: the kernel kills it when the test's thread
// that started it ends, however it ends (a CI timeout's kill -9 included), and it is stopped
// when this goes.
class ChildProcess : public QProcess {
public:
    ChildProcess();
    ~ChildProcess() override;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // `modifier` runs in the child too; the tie to the test stays.
    void setChildProcessModifier(const std::function<void()>& modifier);
};

} // namespace velora::test
