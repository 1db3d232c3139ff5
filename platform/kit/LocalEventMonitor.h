#pragma once

#include <cstdint>

namespace velora::kit {

// Keeps a local event monitor installed while it lives (see Application::addLocalMonitor).
class LocalEventMonitor {
public:
    LocalEventMonitor() = default;
    LocalEventMonitor(LocalEventMonitor&& other) noexcept;
    LocalEventMonitor& operator=(LocalEventMonitor&& other) noexcept;
    LocalEventMonitor(const LocalEventMonitor&) = delete;
    LocalEventMonitor& operator=(const LocalEventMonitor&) = delete;
    ~LocalEventMonitor();

    void remove();
    explicit operator bool() const { return id_ != 0; }

private:
    friend class Application;
    explicit LocalEventMonitor(std::uint64_t id) : id_(id) {}
    std::uint64_t id_ = 0;
};

} // namespace velora::kit
