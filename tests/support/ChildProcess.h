#pragma once

#include <QProcess>

#include <functional>

namespace velora::test {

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
