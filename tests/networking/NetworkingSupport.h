/*
 * Ties an HTTP client to a scheduler that a test moves by hand, and counts the task notifications
 * posted to the process-wide default center, whichever client posts them.
 */
#pragma once

#include "rx/DisposeBag.h"
#include "rx/TestScheduler.h"

#include "foundation/HttpClient.h"
#include "foundation/NotificationCenter.h"

#include <QSet>
#include <memory>

namespace velora::test {

// An HTTP client whose timeouts run on virtual time.
struct NetworkingSupport {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    // Takes the scheduler as it is built, so it must stay declared below it.
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(scheduler);
};

// Counts the HTTP task notifications posted while it lives.
struct TaskCounter {
    int resumed = 0;
    int suspended = 0;
    int completed = 0;
    // A set of ids: a task resumed twice adds two to resumed but one entry here.
    QSet<quint64> tasks;
    // Declared last and so destroyed first: the subscriptions write to the counters through this.
    rx::DisposeBag bag;

    TaskCounter()
    {
        auto& center = NotificationCenter::defaultCenter();
        center.notifications(HttpClient::taskResumedNotification).subscribe([this](const Notification& n) {
            ++resumed;
            tasks.insert(n.userInfo.value(QStringLiteral("task")).toULongLong());
        }).disposed(bag);
        center.notifications(HttpClient::taskSuspendedNotification).subscribe([this](const Notification&) {
            ++suspended;
        }).disposed(bag);
        center.notifications(HttpClient::taskCompletedNotification).subscribe([this](const Notification&) {
            ++completed;
        }).disposed(bag);
    }
};

} // namespace velora::test
