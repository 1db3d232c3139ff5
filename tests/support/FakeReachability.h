/*
 * Stands in for the network state with two independent values, each paired with a subject that
 * speaks only on change and does not replay, so a subscriber has to read the current value itself.
 */
#pragma once

#include "foundation/Reachability.h"
#include "rx/PublishSubject.h"

#include <atomic>

namespace velora::test {

// Reachability that the test sets; each change is published at once on the calling thread.
class FakeReachability final : public Reachability {
public:
    explicit FakeReachability(bool reachable = true) : reachable_(reachable) {}

    bool isReachable() const override { return reachable_; }
    rx::Observable<bool> changes() const override { return subject_.asObservable(); }
    UnreachableReason reason() const override { return reason_; }
    rx::Observable<UnreachableReason> reasonChanges() const override { return reasons_.asObservable(); }

    void setReachable(bool reachable)
    {
        // The exchange stores first and returns the old value, so subscribers calling
        // isReachable() already see the new one. Starting from true, setting true publishes
        // nothing and setting false publishes false once.
        if (reachable_.exchange(reachable) != reachable)
            subject_.onNext(reachable);
    }

    void setReason(UnreachableReason reason)
    {
        if (reason_.exchange(reason) != reason)
            reasons_.onNext(reason);
    }

private:
    std::atomic<bool> reachable_;
    std::atomic<UnreachableReason> reason_{UnreachableReason::noNetwork};
    rx::PublishSubject<bool> subject_;
    rx::PublishSubject<UnreachableReason> reasons_;
};

} // namespace velora::test
