#pragma once

#include "data/Storage/AnyStorage.h"
#include "data/Storage/WriteKind.h"

#include "foundation/Fatal.h"
#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

namespace velora {

// The one way into the local object database. Entity types are template arguments; every
// entity operation is served by the storage of that type (storage<E>()), and every write runs
// in a write job: each value pushed into a job's sink becomes one transaction on the serial
// working queue, in push order, and a failure rolls that transaction back and arrives as a
// value on the job's error stream, which stays open. Keep the service in a std::shared_ptr:
// the sinks hold it weakly and drop values once it is gone.
class StorageServiceProtocol : public std::enable_shared_from_this<StorageServiceProtocol> {
public:
    using ErrorStream = rx::Observable<std::exception_ptr>;
    template <class A>
    using WriteJob = std::pair<ErrorStream, rx::AnyObserver<A>>;

    virtual ~StorageServiceProtocol() = default;

    // Live streams; see StorageProtocol. exists() is the live count mapped to count > 0.
    template <class E>
    rx::Observable<std::int64_t> number(const std::optional<AnyQuery>& query = std::nullopt) const
    {
        return storage<E>()->number(query);
    }
    template <class E>
    rx::Observable<bool> exists(const std::optional<AnyQuery>& query = std::nullopt) const
    {
        return number<E>(query).map([](std::int64_t count) { return count > 0; });
    }
    template <class E>
    rx::Observable<std::optional<E>> entity(const QString& id) const
    {
        return storage<E>()->entity(id);
    }
    template <class E>
    rx::Observable<std::vector<E>> entities(const std::optional<AnyQuery>& query = std::nullopt) const
    {
        return storage<E>()->entities(query);
    }
    template <class E>
    rx::Observable<EntitiesWithDifference<E>> entitiesWithDifference(const std::optional<AnyQuery>& query = std::nullopt) const
    {
        return storage<E>()->entitiesWithDifference(query);
    }

    // Write jobs. perform() takes plain values: terminal events pushed into its sink are
    // ignored. performWithSingle() takes events: an error or completion pushed in ends the
    // error stream at once, without waiting for the jobs already queued, which still write.
    // A is any value, an entity, or a pair (old, new) of entities.
    template <class A>
    WriteJob<A> perform(std::function<void(const A&)> block) const
    {
        const rx::PublishSubject<std::exception_ptr> errors;
        return {errorStream(errors), rx::AnyObserver<A>(pusher(std::move(block), errors))};
    }
    template <class A>
    WriteJob<A> performWithSingle(std::function<void(const A&)> block) const
    {
        const rx::PublishSubject<std::exception_ptr> errors;
        auto push = pusher(std::move(block), errors);
        auto sink = rx::AnyObserver<A>::withEventHandler([push, weakErrors = weak(errors)](const rx::Event<A>& event) {
            if (event.isNext()) {
                push(event.element());
            } else if (const auto receiver = weakErrors.lock()) {
                event.isError() ? receiver->onError(event.error()) : receiver->onCompleted();
            }
        });
        return {errorStream(errors), sink};
    }
    // Like perform(), but every job reports how it ended: `ended` runs on the working queue right
    // after the job, before the next one, with nullptr once the transaction committed or with
    // the error that rolled it back (opening the store included). A job of the user's own waits
    // for another program's lock as long as it takes (WriteKind); the application's end stops it
    // with StoreClosedError.
    template <class A>
    rx::AnyObserver<A> performReportingEnd(std::function<void(const A&)> block, std::function<void(std::exception_ptr)> ended,
                                           WriteKind kind = WriteKind::refetchable) const
    {
        return rx::AnyObserver<A>([service = weak_from_this(), block = std::move(block), ended = std::move(ended), kind](const A& value) {
            if (const auto self = service.lock())
                self->enqueueReportingWriteJob([block, value] { block(value); }, ended, kind);
        });
    }
    // A whole collection is one job and one transaction, an empty one included.
    template <class E>
    WriteJob<std::vector<E>> performWithPlural(std::function<void(const std::vector<E>&)> block) const
    {
        return performWithSingle<std::vector<E>>(std::move(block));
    }
    template <class E>
    WriteJob<std::pair<std::vector<E>, std::vector<E>>> performWithPlural(
        std::function<void(const std::pair<std::vector<E>, std::vector<E>>&)> block) const
    {
        return performWithSingle<std::pair<std::vector<E>, std::vector<E>>>(std::move(block));
    }

    // Reads now, on the calling thread; inside a write job they see the job's own changes.
    template <class E>
    std::vector<E> select(const std::optional<AnyQuery>& query = std::nullopt) const
    {
        return storage<E>()->select(query);
    }
    template <class E>
    std::optional<E> select(const QString& id) const
    {
        return storage<E>()->select(id);
    }
    template <class E>
    std::int64_t count(const std::optional<AnyQuery>& query = std::nullopt) const
    {
        return storage<E>()->count(query);
    }
    template <class E>
    bool exists(const QString& id) const
    {
        return storage<E>()->exists(id);
    }

    // Inside a write job's block: whether the job has changed anything yet. A job that has not
    // commits without writing, even to a full disk, so its commit tells nothing of the disk.
    bool hasChanges() const { return jobHasChanges(); }

    // Writes, only inside a write job's block.
    // Plain overwrite: every field of the stored objects takes the entity's value, a like
    // included; for likes, their rollback and clearing them.
    template <class E>
    void create(const E& entity, bool update) const
    {
        storage<E>()->create(entity, update);
    }
    // Catalogue saves: an image that arrives without a like state keeps the stored one.
    template <class E>
    void createKeepingLikes(const E& entity) const
    {
        storage<E>()->createKeepingLikes(entity);
    }
    template <class E>
    void remove(const E& entity) const
    {
        storage<E>()->remove(entity);
    }
    template <class E>
    void remove(const std::optional<AnyQuery>& query = std::nullopt) const
    {
        storage<E>()->remove(query);
    }
    template <class E>
    void update(const std::vector<AnyProperty>& properties) const
    {
        storage<E>()->update(properties);
    }

    // The storage of entity type E; a type without one stops the program.
    template <class E>
    std::shared_ptr<AnyStorage<E>> storage() const
    {
        const std::any found = storageFor(typeid(E));
        if (const auto* typed = std::any_cast<std::shared_ptr<AnyStorage<E>>>(&found))
            return *typed;
        fatal(QStringLiteral("Must implement"));
    }

protected:
    // The storage of an entity type as std::shared_ptr<AnyStorage<E>>; stops the program
    // with "Must implement" for a type that has none.
    virtual std::any storageFor(const std::type_info& entityType) const = 0;
    // Runs `job` in one transaction on the working queue, later; its failure goes to `errors`
    // when there is a receiver.
    virtual void enqueueWriteJob(std::function<void()> job, rx::ObserverPtr<std::exception_ptr> errors) const = 0;
    // Runs `job` in one transaction on the working queue, later, then `ended` with its outcome.
    virtual void enqueueReportingWriteJob(std::function<void()> job, std::function<void(std::exception_ptr)> ended,
                                          WriteKind kind) const = 0;
    // See hasChanges().
    virtual bool jobHasChanges() const = 0;

private:
    static std::weak_ptr<rx::Observer<std::exception_ptr>> weak(const rx::PublishSubject<std::exception_ptr>& errors)
    {
        return errors.asObserver().observer();
    }

    // The caller's error stream. A subscription to it keeps the subject alive as holding the
    // stream does; once neither is held, jobs have no error receiver.
    static ErrorStream errorStream(const rx::PublishSubject<std::exception_ptr>& errors)
    {
        return ErrorStream::create([errors](const rx::AnyObserver<std::exception_ptr>& observer) {
            const rx::Disposable subscription = errors.asObservable().subscribe(observer);
            return rx::Disposable::create([errors, subscription] { subscription.dispose(); });
        });
    }

    // Queues one job per pushed value; holds the service and the error subject weakly.
    template <class A>
    std::function<void(const A&)> pusher(std::function<void(const A&)> block, const rx::PublishSubject<std::exception_ptr>& errors) const
    {
        return [service = weak_from_this(), weakErrors = weak(errors), block = std::move(block)](const A& value) {
            const auto self = service.lock();
            if (!self)
                return;
            self->enqueueWriteJob([block, value] { block(value); }, weakErrors.lock());
        };
    }
};

} // namespace velora
