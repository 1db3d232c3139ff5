#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

namespace velora::test {

// For its lifetime the environment names no session bus, and a socket waits where the bus
// library looks for one then ($XDG_RUNTIME_DIR/bus), counting who dials it. Each dial is
// hung up at once, so a caller that dials fails fast instead of blocking.
class UnaddressedSessionBus {
public:
    UnaddressedSessionBus();
    ~UnaddressedSessionBus();
    UnaddressedSessionBus(const UnaddressedSessionBus&) = delete;
    UnaddressedSessionBus& operator=(const UnaddressedSessionBus&) = delete;

    int dials() const { return dials_; }

private:
    QTemporaryDir dir_;
    QByteArray savedAddress_;
    QByteArray savedRuntimeDir_;
    int listener_ = -1;
    std::atomic<int> dials_{0};
    std::thread thread_;
};

} // namespace velora::test
