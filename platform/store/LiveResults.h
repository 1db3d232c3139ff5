#pragma once

#include "store/Connection.h"

#include "rx/Observable.h"

#include <memory>

namespace velora::store {

class Database;

// Live queries as streams. Subscribing registers the query on the subscribing thread's
// connection, which must be the main thread's; values arrive on the main thread, and disposing
// the subscription ends the registration. A failure to register or re-run the query ends the
// stream with the error.
rx::Observable<Results> liveResults(std::shared_ptr<Database> database, const QString& className,
                                    const Query& query, FirstResult first);
// The same, each result paired with its changes (absent on the first).
rx::Observable<ResultsUpdate> liveUpdates(std::shared_ptr<Database> database, const QString& className,
                                          const Query& query, FirstResult first);

} // namespace velora::store
