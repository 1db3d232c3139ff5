/*
 * Gives tests the set of services the Roll needs, built from doubles that they can drive and
 * inspect. RollFixture owns the doubles and a virtual clock, and services() hands out the same
 * objects, so a change made through the fixture reaches the code under test. The free functions
 * build sample segments and queue changes and collect what a stream emits.
 */
#pragma once

#include "Model/Slot.h"
#include "Model/Wallpaper.h"
#include "Preferences/RxPreferences.h"
#include "rx/BehaviorSubject.h"
#include "rx/DisposeBag.h"
#include "rx/Rx.h"
#include "rx/TestScheduler.h"
#include "screens/roll/RollServices.h"
#include "support/FakeQueuePlayer.h"
#include "support/FakeQueueService.h"
#include "support/FakeReachability.h"
#include "support/FakeRepository.h"
#include "support/FakeRouter.h"
#include "support/FakeTrackerService.h"

#include <chrono>
#include <memory>
#include <vector>

namespace velora::test {

// The all-workspaces preference the settings read and write; the others stay silent.
class RollPreferences final : public RxPreferences {
public:
    // Starts at false and replays its current value to each new subscriber.
    rx::BehaviorSubject<bool> allDesktops{false};

    rx::ControlProperty<std::optional<QString>> token() const override { return silent<std::optional<QString>>(); }
    rx::ControlProperty<std::optional<QString>> version() const override { return silent<std::optional<QString>>(); }
    rx::ControlProperty<bool> menuEnabled() const override { return silent<bool>(); }
    rx::ControlProperty<bool> shouldAskToKeepMenuApp() const override { return silent<bool>(); }
    rx::ControlProperty<std::optional<bool>> closeMenuApp() const override { return silent<std::optional<bool>>(); }
    rx::ControlProperty<bool> supportAllDesktops() const override
    {
        // Both ends are the same subject, so a write comes back to its readers.
        return rx::ControlProperty<bool>(allDesktops.asObservable(), allDesktops.asObserver());
    }
    rx::ControlProperty<bool> notificationEnabled() const override { return silent<bool>(); }
    rx::ControlProperty<bool> isFirstLaunch() const override { return silent<bool>(); }

private:
    template<class T>
    static rx::ControlProperty<T> silent()
    {
        // Reads never emit, and writes go to a fresh subject that nobody subscribes to, so they
        // vanish.
        return rx::ControlProperty<T>(rx::Observable<T>::never(), rx::PublishSubject<T>().asObserver());
    }
};

inline WallpaperSegment segment(const QString& imageId, const QString& clnId = QStringLiteral("c1"),
                                std::optional<QString> slug = std::nullopt)
{
    return WallpaperSegment(Image(imageId, {}, {}),
                            PackageSegment(PreviewSegment(clnId, QStringLiteral("C"), std::move(slug), SegmentType::collection)));
}

// A playing id serves as both slot id and image id. The order of the lists is kept, and an empty
// list leaves its part empty.
inline RollChanges changesOf(const QStringList& playing, const QStringList& waiting)
{
    RollChanges changes;
    for (const QString& id : playing)
        changes.playing.push_back(Slot(id, segment(id)));
    for (const QString& id : waiting)
        changes.waiting.push_back(Wallpaper(segment(id)));
    return changes;
}

template<class T>
std::shared_ptr<std::vector<T>> record(const rx::Observable<T>& stream, rx::DisposeBag& bag)
{
    // The handler shares ownership of the list, so it stays valid as long as either side needs it
    // and keeps filling while the subscription lasts. Errors and completion are not recorded.
    auto values = std::make_shared<std::vector<T>>();
    stream.subscribe([values](const T& value) { values->push_back(value); }).disposed(bag);
    return values;
}

// Every double of the Roll's services, on one virtual clock that also drives `now`.
struct RollFixture {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    // Declared after the scheduler it uses and before the doubles, so the scope is in force while
    // they are built and until the fixture lets go of them.
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<FakeQueuePlayer> player = std::make_shared<FakeQueuePlayer>();
    std::shared_ptr<FakeQueueService> queue = std::make_shared<FakeQueueService>();
    std::shared_ptr<FakeRouter> router = std::make_shared<FakeRouter>(Route::roll());
    std::shared_ptr<FakeTrackerService> tracker = std::make_shared<FakeTrackerService>();
    std::shared_ptr<FakeRepository> repository = std::make_shared<FakeRepository>();
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>(true);
    std::shared_ptr<RollPreferences> preferences = std::make_shared<RollPreferences>();
    rx::DisposeBag bag;

    RollServices services() const
    {
        RollServices s;
        s.player = player;
        s.queueService = queue;
        s.router = router;
        s.tracker = tracker;
        s.repository = repository;
        s.reachability = reachability;
        s.preferences = preferences;
        // The lambda holds its own reference to the scheduler, so it works even after the fixture
        // is gone. A clock at 10 ms gives a date of 10,000 microseconds, and parts below a
        // microsecond are cut off.
        s.now = [scheduler = scheduler] {
            return Date::fromMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(scheduler->clock()).count());
        };
        return s;
    }
};

} // namespace velora::test
