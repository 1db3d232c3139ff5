#pragma once

#include "data/Storage/StorageServiceProtocol.h"
#include "store/StoreError.h"

#include <atomic>
#include <memory>

namespace velora::test {

// A real storage service whose disk the test can fill: while full, every write job runs and
// then, if it changed anything, fails as SQLite fails a commit on a full disk, so nothing of it
// is kept and the job ends with the store's error; a job that changed nothing commits, as it
// does in SQLite. Reads and live streams are the real service's.
class FakeStorageService final : public StorageServiceProtocol {
public:
    explicit FakeStorageService(std::shared_ptr<StorageServiceProtocol> real) : real_(std::move(real)) {}

    void setFull(bool full) { *full_ = full; }

protected:
    std::any storageFor(const std::type_info& entityType) const override { return Access::storageOf(*real_, entityType); }
    void enqueueWriteJob(std::function<void()> job, rx::ObserverPtr<std::exception_ptr> errors) const override
    {
        Access::enqueue(*real_, filling(std::move(job)), std::move(errors));
    }
    void enqueueReportingWriteJob(std::function<void()> job, std::function<void(std::exception_ptr)> ended,
                                  WriteKind kind) const override
    {
        Access::enqueueReporting(*real_, filling(std::move(job)), std::move(ended), kind);
    }
    bool jobHasChanges() const override { return real_->hasChanges(); }

private:
    // Reaches the protected members of another service through the base they are declared in.
    struct Access : StorageServiceProtocol {
        static std::any storageOf(const StorageServiceProtocol& service, const std::type_info& type)
        {
            return (service.*&Access::storageFor)(type);
        }
        static void enqueue(const StorageServiceProtocol& service, std::function<void()> job,
                            rx::ObserverPtr<std::exception_ptr> errors)
        {
            (service.*&Access::enqueueWriteJob)(std::move(job), std::move(errors));
        }
        static void enqueueReporting(const StorageServiceProtocol& service, std::function<void()> job,
                                     std::function<void(std::exception_ptr)> ended, WriteKind kind)
        {
            (service.*&Access::enqueueReportingWriteJob)(std::move(job), std::move(ended), kind);
        }
    };

    std::function<void()> filling(std::function<void()> job) const
    {
        return [job = std::move(job), full = full_, real = real_] {
            job();
            if (*full && real->hasChanges())
                throw store::StoreError(QStringLiteral("Store store.sqlite failed to commit: database or disk is full"));
        };
    }

    std::shared_ptr<StorageServiceProtocol> real_;
    std::shared_ptr<std::atomic<bool>> full_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace velora::test
