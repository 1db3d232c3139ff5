#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace velora::catalogue {

// SIGTERM, SIGINT and SIGHUP, caught and handed to the event loop through a pipe: `stop` runs
// there on the first, so that the service ends by itself, its files closed. Later ones are
// ignored while that stop is under way.
class StopSignals : public QObject {
public:
    // Catches them from now on, before there is an event loop, and takes them where they were
    // blocked: a start asks wereAsked() as it goes, and one caught meanwhile runs `stop` once the
    // loop runs.
    static void catchFromNow();
    static bool wereAsked();

    explicit StopSignals(std::function<void()> stop, QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::function<void()> stop_;
    QSocketNotifier* notifier_ = nullptr;
    bool stopping_ = false;
};

} // namespace velora::catalogue
