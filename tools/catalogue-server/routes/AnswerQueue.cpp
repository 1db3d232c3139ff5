/*
 * Delivers answers that cannot be given within their request's turn. `later` wraps a responder in
 * an Answer that holds the connection; `hash` works on the pool and brings `done` back by a queued
 * call, so the counter and the waiting list change on this object's thread alone and need no
 * mutex. `change` tries at once and lines up what meets a lock.
 */
#include "AnswerQueue.h"

#include "AnsweringRule.h"

#include "rx/Schedulers.h"

#include <QPointer>
#include <QTcpSocket>
#include <utility>

namespace velora::catalogue::detail {

// Shared by all copies of an Answer: when the last one goes without sending, the destructor lets
// the connection go.
struct AnswerQueue::Answer::State {
    State(QHttpServerResponder&& given, bool close, std::shared_ptr<Hold> hold)
        : responder(std::move(given)), socket(responder.socket()), close(close), hold(std::move(hold))
    {
        if (socket && *this->hold)
            (*this->hold)(socket, true);
    }
    ~State() { letGo(); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void letGo()
    {
        if (socket && *hold)
            (*hold)(socket, false);
        // Also marks the answer as given: a second send, or the destructor after a send, finds no
        // socket and does nothing.
        socket = nullptr;
    }

    QHttpServerResponder responder;
    QPointer<QTcpSocket> socket;
    const bool close;
    std::shared_ptr<Hold> hold;
};

void AnswerQueue::Answer::operator()(const QHttpServerResponse& response) const
{
    State& state = *state_;
    if (!state.socket)
        return;
    if (state.socket->state() == QAbstractSocket::ConnectedState) {
        response.write(std::move(state.responder));
        if (state.close)
            state.socket->disconnectFromHost();
    }
    state.letGo();
}

AnswerQueue::AnswerQueue(std::function<void()> lockOutlasted, QObject* parent)
    : QObject(parent), lockOutlasted_(std::move(lockOutlasted)), scheduler_(rx::Schedulers::mainAsync())
{
    pool_.setMaxThreadCount(threads);
}

AnswerQueue::~AnswerQueue()
{
    retry_.dispose();
    // What is waiting is dropped; what runs ends first, as it reads nothing of this object.
    pool_.clear();
    pool_.waitForDone();
}

AnswerQueue::Answer AnswerQueue::later(QHttpServerResponder&& responder, const QHttpServerRequest& request)
{
    Answer answer;
    answer.state_ = std::make_shared<Answer::State>(std::move(responder), closeAsked(request), hold_);
    return answer;
}

bool AnswerQueue::hash(std::function<void()> work, std::function<void()> done)
{
    if (hashes_ >= mostHashes)
        return false;
    ++hashes_;
    pool_.start([this, work = std::move(work), done = std::move(done)] {
        work();
        QMetaObject::invokeMethod(this, [this, done] {
            // The place is freed before `done` runs, so that `done` can queue a follow-up hash
            // even if all four places were taken.
            --hashes_;
            done();
        }, Qt::QueuedConnection);
    });
    return true;
}

void AnswerQueue::change(std::function<Catalogue::Change()> attempt, std::function<void(Catalogue::Change)> answer)
{
    // Tried at once only when nobody waits; otherwise it would overtake earlier changes.
    if (waiting_.empty()) {
        const Catalogue::Change change = attempt();
        if (change != Catalogue::Change::locked)
            return answer(change);
    } else if (waiting_.size() >= mostWaiting) {
        return answer(Catalogue::Change::locked);
    }
    waiting_.push_back({std::move(attempt), std::move(answer),
                        scheduler_->now() + std::chrono::milliseconds(AccountStore::busyWaitMs)});
    // A retry or turn already on its way will reach the new entry; another would run beside it.
    if (retry_.isDisposed() && !turnQueued_)
        tryWaitingIn(retry);
}

void AnswerQueue::tryWaitingIn(rx::Duration delay)
{
    retry_ = scheduler_->scheduleAfter(delay, [this] {
        retry_ = rx::Disposable();
        tryWaiting();
    });
}

void AnswerQueue::tryWaiting()
{
    const rx::TimePoint began = scheduler_->now();
    for (int made = 0; !waiting_.empty(); ++made) {
        // With 40 changes waiting and time enough, the turns make 16, 16 and 8.
        if (made == turnChanges || scheduler_->now() - began >= turnTime) {
            // The next turn once the event loop has served what came meanwhile.
            turnQueued_ = true;
            QMetaObject::invokeMethod(this, [this] {
                turnQueued_ = false;
                tryWaiting();
            }, Qt::QueuedConnection);
            return;
        }
        Catalogue::Change change = waiting_.front().attempt();
        // Past its due time a locked change falls through and is answered as locked, making way
        // for the next.
        if (change == Catalogue::Change::locked) {
            if (scheduler_->now() < waiting_.front().due)
                return tryWaitingIn(retry);
            lockOutlasted_();
        }
        // Taken out first: answering may queue another change.
        const auto answer = std::move(waiting_.front().answer);
        waiting_.pop_front();
        answer(change);
    }
}

} // namespace velora::catalogue::detail
