/*
 * Hands jobs to a small pool and keeps the books on this object's thread: run() must be called
 * there, and each finished job posts back there, so queues and counters need no lock. run() starts
 * a job at once where it can, else queues it; each completion lets startNext() fill the freed
 * thread.
 */
#include "PasswordWork.h"

namespace velora::catalogue {

PasswordWork::PasswordWork(QObject* parent) : QObject(parent)
{
    pool_.setMaxThreadCount(threads);
}

PasswordWork::~PasswordWork()
{
    // What is waiting is dropped; what runs ends first, as it reads nothing of this object.
    pool_.clear();
    // A job ending here still posts to this object, so the object must outlast it; that job's
    // `done` is not delivered.
    pool_.waitForDone();
}

bool PasswordWork::run(uint user, std::function<void()> work, std::function<void()> done)
{
    Queue& queue = queues_[user];
    if (int(queue.waiting.size()) + (queue.running ? 1 : 0) >= perUser)
        return false;
    Job job{std::move(work), std::move(done)};
    if (!queue.running && running_ < threads) {
        start(user, std::move(job));
        return true;
    }
    // Only a queue going from empty to filled adds its user, so a user stands in turns_ at most
    // once.
    if (queue.waiting.empty())
        turns_.push_back(user);
    queue.waiting.push_back(std::move(job));
    return true;
}

void PasswordWork::start(uint user, Job job)
{
    queues_[user].running = true;
    ++running_;
    pool_.start([this, user, work = std::move(job.work), done = std::move(job.done)] {
        work();
        QMetaObject::invokeMethod(this, [this, user, done] {
            --running_;
            Queue& queue = queues_[user];
            queue.running = false;
            if (queue.waiting.empty())
                queues_.remove(user);
            // Given away before done() runs, so that a job done() queues cannot take the thread
            // from a user already waiting.
            startNext();
            done();
        }, Qt::QueuedConnection);
    });
}

void PasswordWork::startNext()
{
    // The first user in turn whose hash does not run takes a thread, then goes to the back.
    for (bool started = true; started && running_ < threads;) {
        started = false;
        for (std::size_t i = 0; i < turns_.size(); ++i) {
            const uint user = turns_[i];
            Queue& queue = queues_[user];
            if (queue.running)
                continue;
            turns_.erase(turns_.begin() + std::ptrdiff_t(i));
            Job job = std::move(queue.waiting.front());
            queue.waiting.pop_front();
            if (!queue.waiting.empty())
                turns_.push_back(user);
            start(user, std::move(job));
            started = true;
            break;
        }
    }
}

} // namespace velora::catalogue
