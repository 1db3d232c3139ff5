#include "ScreenMonitor.h"

#include "kit/Notifications.h"

namespace velora {

ScreenMonitor::ScreenMonitor(const NotificationCenter& center)
    : screensChanges_(center.notifications(kit::notification::applicationDidChangeScreenParameters)
                          .takeUntil(deallocated_.asObservable())
                          .map([](const Notification&) { return desktop::Screen::screens(); })
                          .share())
{
}

ScreenMonitor::~ScreenMonitor()
{
    deallocated_.onNext(rx::Unit{});
}

QList<desktop::Screen> ScreenMonitor::screens() const
{
    return desktop::Screen::screens();
}

} // namespace velora
