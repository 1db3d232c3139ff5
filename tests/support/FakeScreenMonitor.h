/*
 * Serves a screen list held under one mutex in two forms: raw snapshots, and desktop::Screen
 * values built from them on each call. Replacing the list through setScreens also pushes the new
 * desktop::Screen list to whoever is subscribed at that moment; a later subscriber hears nothing
 * until the next change.
 */
#pragma once

#include "player/ScreenMonitorProtocol.h"
#include "rx/PublishSubject.h"

#include <mutex>

namespace velora::test {

// Screens that the test sets; `change` announces the current list as a screen change.
class FakeScreenMonitor final : public ScreenMonitorProtocol {
public:
    explicit FakeScreenMonitor(QList<ScreenSnapshot> screens = {}) : snapshot_(std::move(screens)) {}

    QList<desktop::Screen> screens() const override
    {
        QList<desktop::Screen> list;
        for (const auto& screen : snapshot())
            list.append(desktop::Screen(nullptr, screen.id));
        return list;
    }
    rx::Observable<QList<desktop::Screen>> screensChanges() const override { return changes_.asObservable(); }
    QList<ScreenSnapshot> snapshot() const override
    {
        const std::lock_guard lock(mutex_);
        return snapshot_;
    }

    void setScreens(QList<ScreenSnapshot> screens)
    {
        setSnapshot(std::move(screens));
        // Runs after setSnapshot has let go of the mutex: screens() locks it again, and std::mutex
        // is not recursive.
        changes_.onNext(this->screens());
    }
    // Without announcing a change.
    void setSnapshot(QList<ScreenSnapshot> screens)
    {
        const std::lock_guard lock(mutex_);
        snapshot_ = std::move(screens);
    }

private:
    mutable std::mutex mutex_;
    QList<ScreenSnapshot> snapshot_;
    rx::PublishSubject<QList<desktop::Screen>> changes_;
};

} // namespace velora::test
