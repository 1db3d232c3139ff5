#pragma once

namespace velora {

// A background worker that the application starts when launching finishes and stops when it
// terminates, in the container's order.
class WorkerProtocol {
public:
    virtual ~WorkerProtocol() = default;

    virtual bool isStarted() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace velora
