#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace velora::dispatch {

class OperationQueue;

// A unit of work for an OperationQueue. It finishes exactly once: its completion block runs
// once, whether the body ran, was skipped by cancellation, or finish() was called again.
class Operation {
public:
    Operation() = default;
    explicit Operation(std::function<void()> block);
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // An asynchronous operation's main() only starts its work (a download, say); that work
    // calls finish() when it ends, and the operation holds its queue slot until then.
    virtual bool isAsynchronous() const { return false; }

    // A running body sees the flag and may stop early; a body not yet started is skipped.
    void cancel();
    bool isCancelled() const { return cancelled_; }
    bool isExecuting() const { return state_ == State::Executing; }
    bool isFinished() const { return state_ == State::Finished; }
    void setCompletionBlock(std::function<void()> completion);

    // Only the first call counts.
    void finish();

protected:
    // Runs the block given at construction.
    virtual void main();

private:
    friend class OperationQueue;
    enum class State { Ready, Executing, Finished };

    void start();

    const std::function<void()> block_;
    std::atomic<bool> cancelled_{false};
    std::atomic<State> state_{State::Ready};
    std::mutex mutex_;
    std::function<void()> completion_;
    // Set by the queue that took the operation.
    bool enqueued_ = false;
    bool holdsSlot_ = false; // guarded by the queue
    std::function<void()> onCancel_;
    std::function<void()> onFinish_;
};

} // namespace velora::dispatch
