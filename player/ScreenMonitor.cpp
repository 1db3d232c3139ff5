/*
 * Turns each screen-parameters notification into a list of the attached screens and keeps a copy
 * as plain values behind a mutex. Two paths refresh that copy: the shared stream while it is
 * followed, and a standing subscription held in the bag. The destructor ends the stream before the
 * members go.
 */
#include "ScreenMonitor.h"

#include "kit/Notifications.h"

namespace velora {

ScreenMonitor::ScreenMonitor(const NotificationCenter& center)
    : screensChanges_(center.notifications(kit::notification::applicationDidChangeScreenParameters)
                          .takeUntil(deallocated_.asObservable())
                          .map([this](const Notification&) {
                              auto screens = desktop::Screen::screens();
                              // Runs before the list goes downstream, so a subscriber calling
                              // snapshot() already finds the new screens.
                              takeSnapshot(screens);
                              return screens;
                          })
                          .share())
{
    takeSnapshot(desktop::Screen::screens());
    // Keeps the snapshot current while nobody follows the changes.
    center.notifications(kit::notification::applicationDidChangeScreenParameters)
        .subscribe([this](const Notification&) { takeSnapshot(desktop::Screen::screens()); })
        .disposed(bag_);
}

ScreenMonitor::~ScreenMonitor()
{
    deallocated_.onNext(rx::Unit{});
}

QList<ScreenSnapshot> ScreenMonitor::snapshot() const
{
    const std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

void ScreenMonitor::takeSnapshot(const QList<desktop::Screen>& screens)
{
    QList<ScreenSnapshot> taken;
    for (const auto& screen : screens)
        taken.append(ScreenSnapshot::of(screen));
    // The list is built beforehand, so readers wait only for the move.
    const std::lock_guard lock(snapshotMutex_);
    snapshot_ = std::move(taken);
}

QList<desktop::Screen> ScreenMonitor::screens() const
{
    return desktop::Screen::screens();
}

} // namespace velora
