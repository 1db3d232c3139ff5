#pragma once

#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <deque>
#include <functional>

namespace velora::catalogue {

// Runs password hashes (some 20 ms each) on threads of their own, so that the thread serving
// requests never waits for one. Each user (whose process made the connection) has at most
// perUser hashes under way or waiting, one of them running at a time, and users take turns: a
// user's burst queues behind itself, and every other user finds a thread free or next.
class PasswordWork : public QObject {
public:
    static constexpr int threads = 2;
    static constexpr int perUser = 4;

    explicit PasswordWork(QObject* parent = nullptr);
    ~PasswordWork() override;

    // Queues `work` for `user`, to run on a thread of the pool; `done` follows on this object's
    // thread. False, with neither run, while the user already has perUser.
    bool run(uint user, std::function<void()> work, std::function<void()> done);

private:
    struct Job {
        std::function<void()> work;
        std::function<void()> done;
    };
    struct Queue {
        bool running = false;
        std::deque<Job> waiting;
    };
    void startNext();
    void start(uint user, Job job);

    QThreadPool pool_;
    QHash<uint, Queue> queues_;
    // Users with hashes waiting, in the order they take turns.
    std::deque<uint> turns_;
    int running_ = 0;
};

} // namespace velora::catalogue
