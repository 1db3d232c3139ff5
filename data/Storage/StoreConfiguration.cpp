#include "data/Storage/StoreConfiguration.h"

#include "data/Storage/StoreClosedError.h"

#include "foundation/ConsoleLatch.h"
#include "foundation/Error.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace velora {

namespace {

struct DefaultStore {
    std::mutex mutex;
    store::Configuration configuration;
    std::shared_ptr<store::Database> database;
    // The failure to open this configuration's file, told once.
    ConsoleLatch openFailure;
    // A user's change waiting for another program's lock, told once until one is made.
    ConsoleLatch lockWait;
    // Writes running, the connections of those that have one, and whether new ones are refused.
    int writing = 0;
    std::vector<std::shared_ptr<store::Connection>> writers;
    bool closed = false;
    std::condition_variable writesEnded;
};

DefaultStore& defaults()
{
    static DefaultStore instance;
    return instance;
}

} // namespace

void setDefaultStoreConfiguration(store::Configuration configuration)
{
    auto& state = defaults();
    std::lock_guard lock(state.mutex);
    state.configuration = std::move(configuration);
    state.database.reset();
    state.openFailure.recover();
    state.closed = false;
}

store::Configuration defaultStoreConfiguration()
{
    auto& state = defaults();
    std::lock_guard lock(state.mutex);
    return state.configuration;
}

std::shared_ptr<store::Database> defaultStore()
{
    auto& state = defaults();
    std::lock_guard lock(state.mutex);
    if (!state.database) {
        try {
            state.database = store::Database::open(state.configuration);
        } catch (const store::StoreLockedError&) {
            // Only a new or older file is written as it opens; the next use tries again.
            state.openFailure.fail(QStringLiteral("Another program holds the store %1 as it is made ready; it is tried again "
                                                  "at its next use")
                                       .arg(store::Database::filePath(state.configuration)),
                                   QStringLiteral("locked"));
            throw;
        } catch (...) {
            // Every use tries again and fails the same way: one line says it, the file is never
            // deleted or rewritten, and each use reports the failure to its caller.
            state.openFailure.fail(QStringLiteral("The store %1 cannot be used and is left as it is (%2); nothing is "
                                                  "stored until it is moved away")
                                       .arg(store::Database::filePath(state.configuration),
                                            describe(std::current_exception())));
            throw;
        }
    }
    return state.database;
}

std::shared_ptr<store::Connection> openStore()
{
    return defaultStore()->connection();
}

namespace {

[[noreturn]] void refuseWrite()
{
    throw StoreClosedError(QStringLiteral("The store is closed: the application has ended"));
}

} // namespace

void writeDefaultStore(const std::function<void()>& body, WriteKind kind)
{
    auto& state = defaults();
    {
        std::lock_guard lock(state.mutex);
        if (state.closed)
            refuseWrite();
        ++state.writing;
    }
    struct Ended {
        DefaultStore& state;
        std::shared_ptr<store::Connection> connection;
        ~Ended()
        {
            {
                std::lock_guard lock(state.mutex);
                --state.writing;
                if (connection) {
                    std::erase(state.writers, connection);
                    connection->resume();
                }
            }
            state.writesEnded.notify_all();
        }
    } ended{state, nullptr};
    const auto connection = openStore();
    {
        // Interrupted from here on when the store closes.
        std::lock_guard lock(state.mutex);
        if (state.closed)
            refuseWrite();
        state.writers.push_back(connection);
        ended.connection = connection;
    }
    for (;;) {
        try {
            connection->write(body);
            if (kind == WriteKind::usersOwn)
                state.lockWait.recover();
            return;
        } catch (const store::StoreLockedError&) {
            if (kind != WriteKind::usersOwn)
                throw;
            state.lockWait.fail(QStringLiteral("Another program holds the store %1: a change waits for it and is made once it "
                                               "lets go").arg(defaultStore()->path()));
        } catch (const StoreClosedError&) {
            throw;
        } catch (...) {
            std::lock_guard lock(state.mutex);
            if (state.closed)
                throw StoreClosedError(QStringLiteral("The store closed before the change was made: ") +
                                       describe(std::current_exception()));
            throw;
        }
        std::lock_guard lock(state.mutex);
        if (state.closed)
            refuseWrite();
    }
}

void closeDefaultStoreForWriting()
{
    auto& state = defaults();
    std::unique_lock lock(state.mutex);
    state.closed = true;
    // A write running is abandoned, not waited for: it fails at its next store call and rolls
    // back whole, and its download is fetched again at the next start.
    for (const auto& connection : state.writers)
        connection->interrupt();
    state.writesEnded.wait(lock, [&state] { return state.writing == 0; });
}

namespace {

// The end of every application closes the store, while the process's other state still lives.
void watchApplication()
{
    qAddPostRoutine(closeDefaultStoreForWriting);
}
Q_COREAPP_STARTUP_FUNCTION(watchApplication)

} // namespace

} // namespace velora
