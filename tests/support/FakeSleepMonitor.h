#pragma once

#include "player/SleepMonitorProtocol.h"
#include "rx/PublishSubject.h"

namespace velora::test {

// Sleep and wake when the test says so.
class FakeSleepMonitor final : public SleepMonitorProtocol {
public:
    rx::Observable<bool> isSleep() const override { return subject_.asObservable(); }
    void setAsleep(bool asleep) { subject_.onNext(asleep); }

private:
    rx::PublishSubject<bool> subject_;
};

} // namespace velora::test
