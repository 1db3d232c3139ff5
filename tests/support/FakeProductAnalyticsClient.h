/*
 * Stands in for the analytics client by writing calls into a list the test reads back. A mutex
 * guards the list and the tracked properties, and the readers return copies, so calls may arrive
 * from other threads while the test looks.
 */
#pragma once

#include "Analytics/ProductAnalyticsClient.h"

#include <QStringList>
#include <mutex>
#include <vector>

namespace velora::test {

// Records every call, in order, as one text per call ("initialise <token>", "identify <id>",
// "track <name>", "flush"); tracked properties are kept beside.
class FakeProductAnalyticsClient final : public ProductAnalyticsClient {
public:
    void initialise(const QString& token) override { record(QStringLiteral("initialise ") + token); }
    // Fixed: identify does not change it, and asking for it leaves no entry in the log.
    QString distinctId() const override { return QStringLiteral("device-1"); }
    void identify(const QString& distinctId) override { record(QStringLiteral("identify ") + distinctId); }
    void track(const QString& event, const ProductAnalyticsProperties& properties) override
    {
        // Both lists grow under one lock, so the nth "track" line in calls() belongs to the nth
        // entry of tracked(). Calling record() here would lock the same mutex twice.
        const std::lock_guard lock(mutex_);
        calls_ << QStringLiteral("track ") + event;
        tracked_.push_back(properties);
    }
    void flush() override { record(QStringLiteral("flush")); }

    QStringList calls() const
    {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<ProductAnalyticsProperties> tracked() const
    {
        const std::lock_guard lock(mutex_);
        return tracked_;
    }

private:
    void record(const QString& call)
    {
        const std::lock_guard lock(mutex_);
        calls_ << call;
    }

    mutable std::mutex mutex_;
    QStringList calls_;
    std::vector<ProductAnalyticsProperties> tracked_;
};

} // namespace velora::test
