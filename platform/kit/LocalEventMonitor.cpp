/*
 * Owns one monitor registration through its id, where 0 means none. Moving hands the id over, and
 * destruction or move assignment first removes the registration held.
 */
#include "LocalEventMonitor.h"

#include "kit/Application.h"

#include <utility>

namespace velora::kit {

LocalEventMonitor::LocalEventMonitor(LocalEventMonitor&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

LocalEventMonitor& LocalEventMonitor::operator=(LocalEventMonitor&& other) noexcept
{
    if (this != &other) {
        remove();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

LocalEventMonitor::~LocalEventMonitor()
{
    remove();
}

void LocalEventMonitor::remove()
{
    if (id_ == 0)
        return;
    // Without an application nothing is unregistered, but the id is still cleared.
    if (Application* application = Application::existing())
        application->removeMonitor(id_);
    id_ = 0;
}

} // namespace velora::kit
