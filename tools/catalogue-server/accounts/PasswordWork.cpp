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
    pool_.waitForDone();
}

bool PasswordWork::run(std::function<void()> work, std::function<void()> done)
{
    if (pending_ >= most)
        return false;
    ++pending_;
    pool_.start([this, work = std::move(work), done = std::move(done)] {
        work();
        QMetaObject::invokeMethod(this, [this, done] {
            --pending_;
            done();
        }, Qt::QueuedConnection);
    });
    return true;
}

} // namespace velora::catalogue
