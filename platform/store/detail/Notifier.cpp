/*
 * Turns commits from any thread into updates for live queries on the main thread. publish()
 * numbers the changes and queues them under the mutex, and schedule() posts a call to run(), which
 * takes the whole queue and offers it to the registered queries. runQuery() skips queries the
 * changes cannot affect and otherwise compares the new row list with the stored one, so an
 * unchanged result produces no callback.
 */
#include "store/detail/Notifier.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <map>

namespace velora::store::detail {

void Notifier::publish(Changes changes)
{
    {
        std::lock_guard lock(mutex_);
        pending_.emplace_back(++sequence_, std::move(changes));
    }
    // schedule() takes mutex_ again and the mutex is not recursive, so the locked block above has
    // to end first.
    schedule();
}

std::uint64_t Notifier::sequence() const
{
    std::lock_guard lock(mutex_);
    return sequence_;
}

void Notifier::add(std::shared_ptr<LiveQuery> query)
{
    queries_.push_back(std::move(query));
}

void Notifier::remove(const std::shared_ptr<LiveQuery>& query)
{
    query->cancelled = true;
    queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

void Notifier::schedule()
{
    auto* app = QCoreApplication::instance();
    {
        std::lock_guard lock(mutex_);
        if (scheduled_ || !app)
            return;
        scheduled_ = true;
    }
    // The posted call holds only a weak pointer, so a notifier destroyed before the event loop
    // gets here is skipped rather than kept alive.
    QMetaObject::invokeMethod(app, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->run();
    }, Qt::QueuedConnection);
}

void Notifier::run()
{
    std::vector<std::pair<std::uint64_t, Changes>> batches;
    std::uint64_t last = 0;
    {
        std::lock_guard lock(mutex_);
        scheduled_ = false;
        // A write open on the main thread would show its uncommitted rows; its commit or
        // cancel schedules the next run.
        for (const auto& query : queries_) {
            if (query->connection->isInWriteTransaction())
                return;
        }
        // Taking the queue and the latest number under one lock keeps them in step: last covers
        // exactly the commits published so far.
        batches.swap(pending_);
        last = sequence_;
    }
    std::erase_if(queries_, [](const auto& query) { return query->cancelled.load(); });
    const auto queries = queries_;  // callbacks may add or remove queries
    for (const auto& query : queries) {
        // A callback earlier in this loop may have removed the query, which is then still in the
        // copy but marked cancelled.
        if (query->cancelled)
            continue;
        std::optional<ResultsUpdate> update;
        try {
            update = runQuery(*query, batches, last);
        } catch (...) {
            remove(query);
            if (query->onError)
                query->onError(std::current_exception());
            continue;
        }
        if (update)
            query->onUpdate(*update);
    }
}

std::optional<ResultsUpdate> Notifier::runQuery(LiveQuery& query, const std::vector<std::pair<std::uint64_t, Changes>>& batches, std::uint64_t last)
{
    Connection& connection = *query.connection;
    const std::shared_ptr<Connection> owner = query.connection;
    if (query.needsFirst) {
        query.needsFirst = false;
        query.seen = last;
        query.rows = std::make_shared<const std::vector<std::int64_t>>(connection.rows(query.classIndex, query.query));
        return ResultsUpdate{Results(owner, query.classIndex, query.rows), std::nullopt};
    }
    Changes changes;
    // Batches already reflected in the rows are left out: with seen at 7, of batches 6, 7 and 8
    // only 8 is merged.
    for (const auto& [sequence, batch] : batches)
        if (sequence > query.seen)
            changes.merge(batch);
    query.seen = last;
    bool affected = false;
    for (size_t i = 0; i < query.relevant.size() && !affected; ++i)
        affected = query.relevant[i] && changes.affects(int(i));
    if (!affected)
        return std::nullopt;
    auto rows = std::make_shared<const std::vector<std::int64_t>>(connection.rows(query.classIndex, query.query));
    const auto changed = connection.changedRows(changes, query.reach);
    ChangeSet changeSet = ChangeSet::between(*query.rows, *rows, changed[size_t(query.classIndex)]);
    query.rows = rows;
    if (changeSet.isEmpty())
        return std::nullopt;
    return ResultsUpdate{Results(owner, query.classIndex, rows), std::move(changeSet)};
}

} // namespace velora::store::detail
