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

    // Runs `program` to its end, as QProcess::execute does, tied to the test as any: its exit code,
    // or -1 or -2 where it crashed or could not start.
    static int execute(const QString& program, const QStringList& arguments);

    // `modifier` runs in the child too; the tie to the test stays, a change of user in it included.
    void setChildProcessModifier(const std::function<void()>& modifier);
};

} // namespace velora::test
