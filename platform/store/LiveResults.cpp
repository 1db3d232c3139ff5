/*
 * Turns the callback-based live query of a connection into an rx stream: both public functions
 * pass through one template and differ only in what they pick from each update, the results alone
 * or the update whole.
 */
#include "store/LiveResults.h"

#include "store/Database.h"

namespace velora::store {

namespace {

template <class T, class Pick>
rx::Observable<T> stream(std::shared_ptr<Database> database, const QString& className, const Query& query, FirstResult first, Pick pick)
{
    // Runs at each subscribe, so every subscription registers its own query, on the connection of
    // the thread that subscribes.
    return rx::Observable<T>::create([=](rx::AnyObserver<T> observer) {
        try {
            // Shared because a token can only be moved; the dispose callback holds it, and
            // dropping the last holder would end the registration.
            auto token = std::make_shared<NotificationToken>(database->connection()->observe(
                className, query, first, [observer, pick](const ResultsUpdate& update) { observer.onNext(pick(update)); },
                [observer](std::exception_ptr error) { observer.onError(std::move(error)); }));
            return rx::Disposable::create([token] { token->invalidate(); });
        } catch (...) {
            observer.onError(std::current_exception());
            return rx::Disposable();
        }
    });
}

} // namespace

rx::Observable<Results> liveResults(std::shared_ptr<Database> database, const QString& className, const Query& query, FirstResult first)
{
    return stream<Results>(std::move(database), className, query, first, [](const ResultsUpdate& update) { return update.results; });
}

rx::Observable<ResultsUpdate> liveUpdates(std::shared_ptr<Database> database, const QString& className, const Query& query, FirstResult first)
{
    return stream<ResultsUpdate>(std::move(database), className, query, first, [](const ResultsUpdate& update) { return update; });
}

} // namespace velora::store
