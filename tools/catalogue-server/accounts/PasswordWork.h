#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>

namespace velora::catalogue {

// Runs password hashes (some 20 ms each) on threads of their own, so that the thread serving
// requests never waits for one. At most `most` hashes are under way or waiting, in the order they
// came: the program signs in or up once at a time, and a runaway process of its user is told to
// wait rather than queueing without end.
class PasswordWork : public QObject {
public:
    static constexpr int threads = 2;
    static constexpr int most = 4;

    explicit PasswordWork(QObject* parent = nullptr);
    ~PasswordWork() override;

    // Queues `work`, to run on a thread of the pool; `done` follows on this object's thread. False,
    // with neither run, while `most` are there already.
    bool run(std::function<void()> work, std::function<void()> done);
    // Hashes under way or waiting, their `done` still to come.
    int pending() const { return pending_; }

private:
    QThreadPool pool_;
    int pending_ = 0;
};

} // namespace velora::catalogue
