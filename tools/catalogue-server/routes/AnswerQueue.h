#pragma once

#include "Catalogue.h"

#include "rx/Disposable.h"
#include "rx/Scheduler.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QTcpSocket;

namespace velora::catalogue::detail {

// Every answer that follows after its request's turn goes through here: a sign-in's or sign-up's,
// once its password hash is done, and a change's that another program's lock holds up.
// - Each connection's answers leave in the order of its requests: while one of its answers is to
//   come, the connection is held (Hold): the HTTP server is handed no further request of it, so
//   nothing it asked later is answered first, and a client queues at most one answer here.
// - Hashes (some 20 ms each) run on `threads` threads of their own, so that the thread serving
//   requests never waits for one; at most `mostHashes` are under way or waiting, in the order they
//   came: the program signs in or up once at a time, and a runaway process of its user is told to
//   wait rather than queueing without end.
// - Changes another program's lock holds up wait in the order they came, at most `mostWaiting`
//   (one more is answered at once, Change::locked); a change that comes while others wait goes
//   behind them. They are tried again every `retry`, in turns of at most `turnChanges` changes
//   and `turnTime`, everything else (reads, new connections, a stop) being served between turns;
//   each is answered Change::locked once AccountStore::busyWaitMs have passed since it came
//   (said once on the console).
class AnswerQueue : public QObject {
public:
    static constexpr int threads = 2;
    static constexpr int mostHashes = 4;
    static constexpr std::size_t mostWaiting = 64;
    static constexpr int turnChanges = 16;
    static constexpr std::chrono::milliseconds turnTime{20};
    static constexpr std::chrono::milliseconds retry{10};

    // Holds a connection's further requests (true), or lets them go (false).
    using Hold = std::function<void(QTcpSocket*, bool)>;

    // The answer to come for one request: sent once, on a connection still open, which it closes
    // afterwards when the request asked; the connection is let go once it is sent, or once the
    // answer goes unsent.
    class Answer {
    public:
        void operator()(const QHttpServerResponse& response) const;

    private:
        friend class AnswerQueue;
        struct State;
        std::shared_ptr<State> state_;
    };

    // `lockOutlasted` says that a change waited its whole time for the lock.
    explicit AnswerQueue(std::function<void()> lockOutlasted, QObject* parent = nullptr);
    ~AnswerQueue() override;
    AnswerQueue(const AnswerQueue&) = delete;
    AnswerQueue& operator=(const AnswerQueue&) = delete;

    void setHold(Hold hold) { *hold_ = std::move(hold); }

    // The answer to `request`, whose connection is held until it is sent.
    Answer later(QHttpServerResponder&& responder, const QHttpServerRequest& request);
    // Queues `work`, to run on a thread of the pool; `done` follows on this object's thread. False,
    // with neither run, while `mostHashes` are there already.
    bool hash(std::function<void()> work, std::function<void()> done);
    // Makes the change `attempt` makes, now or once the lock is let go; `answer` gets what became
    // of it.
    void change(std::function<Catalogue::Change()> attempt, std::function<void(Catalogue::Change)> answer);
    // Hashes or changes whose answers are still to come.
    bool pending() const { return hashes_ > 0 || !waiting_.empty(); }

private:
    struct Waiting {
        std::function<Catalogue::Change()> attempt;
        std::function<void(Catalogue::Change)> answer;
        rx::TimePoint due;
    };
    void tryWaitingIn(rx::Duration delay);
    void tryWaiting();

    std::function<void()> lockOutlasted_;
    rx::SchedulerPtr scheduler_;
    std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
    QThreadPool pool_;
    int hashes_ = 0;
    std::deque<Waiting> waiting_;
    rx::Disposable retry_;
    bool turnQueued_ = false;
};

} // namespace velora::catalogue::detail
