#pragma once

#include "store/Connection.h"
#include "store/detail/Changes.h"
#include "store/detail/Predicate.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace velora::store::detail {

struct LiveQuery {
    std::shared_ptr<Connection> connection;  // the main thread's
    int classIndex = -1;
    Query query;
    std::vector<bool> relevant;  // classes whose changes can change this result
    std::vector<bool> reach;     // classes whose changed rows can modify rows of the result
    std::shared_ptr<const std::vector<std::int64_t>> rows;
    std::function<void(const ResultsUpdate&)> onUpdate;
    std::function<void(std::exception_ptr)> onError;
    std::uint64_t seen = 0;  // commits up to this sequence number are in `rows`
    bool needsFirst = false;
    std::atomic<bool> cancelled{false};
};

// Collects committed changes from every thread and re-runs the affected live queries on the
// main thread, once per event-loop turn however many commits came in.
class Notifier : public std::enable_shared_from_this<Notifier> {
public:
    // Any thread, after a commit.
    void publish(Changes changes);
    std::uint64_t sequence() const;
    // Main thread.
    void add(std::shared_ptr<LiveQuery> query);
    void remove(const std::shared_ptr<LiveQuery>& query);
    // Posts a run to the main thread unless one is pending.
    void schedule();

private:
    void run();
    // The query's next update, if its result changed; throws when the query cannot run.
    std::optional<ResultsUpdate> runQuery(LiveQuery& query, const std::vector<std::pair<std::uint64_t, Changes>>& batches, std::uint64_t last);

    mutable std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, Changes>> pending_;
    std::uint64_t sequence_ = 0;
    bool scheduled_ = false;
    std::vector<std::shared_ptr<LiveQuery>> queries_;  // main thread only
};

} // namespace velora::store::detail
