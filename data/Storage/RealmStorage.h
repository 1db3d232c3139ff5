#pragma once

#include "data/Mappers/AnyMapper.h"
#include "data/Mappers/Mappers.h"
#include "data/Queries/Queries.h"
#include "data/Storage/StorageProtocol.h"
#include "data/Storage/StoreConfiguration.h"
#include "data/Storage/StoreQuery.h"

#include "dispatch/ConcurrentQueue.h"
#include "rx/Schedulers.h"
#include "store/LiveResults.h"

#include <memory>

namespace velora {

// The storage of entity type E over stored class O. Live results are registered on the main
// thread, cross to the notifying queue as thread-safe references, and are resolved and
// converted there, in the notifying thread's own connection; stored objects never leave the
// thread that read them. Create it with std::make_shared: streams hold it weakly.
template <class E, class O>
class RealmStorage final : public StorageProtocol<E>, public std::enable_shared_from_this<RealmStorage<E, O>> {
public:
    RealmStorage(AnyMapper<E, O> mapper, std::shared_ptr<dispatch::ConcurrentQueue> notifying)
        : notifyingQueue_(std::move(notifying)), mapper_(std::move(mapper)), scheduler_(rx::Schedulers::concurrent(notifyingQueue_))
    {
    }

    rx::Observable<std::int64_t> number(const std::optional<AnyQuery>& query) const override
    {
        return onMain<std::int64_t>([query](const std::shared_ptr<store::Database>& database) {
                   return store::liveResults(database, O::className(), storeQuery(query), store::FirstResult::Asynchronous)
                       .map([](const store::Results& results) { return std::int64_t(results.size()); });
               })
            .observeOn(scheduler_)
            .share();
    }

    rx::Observable<std::optional<E>> entity(const QString& id) const override
    {
        return liveReferences(Identity(id))
            .map([mapper = mapper_](const store::ResultsReference& reference) {
                return mapper.entityFirstIn(openStore()->resolve(reference));
            })
            .share();
    }

    rx::Observable<std::vector<E>> entities(const std::optional<AnyQuery>& query) const override
    {
        return liveReferences(query)
            .map([mapper = mapper_](const store::ResultsReference& reference) {
                return mapper.entitiesIn(openStore()->resolve(reference));
            })
            .share();
    }

    // Not shared: each subscriber gets its own observation, and so its own first list.
    rx::Observable<EntitiesWithDifference<E>> entitiesWithDifference(const std::optional<AnyQuery>& query) const override
    {
        using Update = std::pair<store::ResultsReference, std::optional<store::ChangeSet>>;
        const auto updates = onMain<Update>([query](const std::shared_ptr<store::Database>& database) {
                                 return store::liveUpdates(database, O::className(), storeQuery(query), store::FirstResult::Synchronous)
                                     .map([](const store::ResultsUpdate& update) {
                                         return Update{update.results.threadSafeReference(), update.changes};
                                     });
                             })
                                 .observeOn(scheduler_);
        return rx::Observable<EntitiesWithDifference<E>>::deferred([updates, mapper = mapper_] {
            // Where each row of the list last delivered went, so the next change set can be
            // told in the positions this subscriber holds.
            auto delivered = std::make_shared<std::vector<qsizetype>>();
            return updates.map([mapper, delivered](const Update& update) {
                std::vector<qsizetype> positions;
                std::vector<E> list = mapper.entitiesIn(openStore()->resolve(update.first), &positions);
                auto difference = Difference::between(update.second, *delivered, positions);
                *delivered = std::move(positions);
                return EntitiesWithDifference<E>{std::move(list), std::move(difference)};
            });
        });
    }

    std::vector<E> select(const std::optional<AnyQuery>& query) const override
    {
        return mapper_.entitiesIn(openStore()->objects(O::className(), storeQuery(query)));
    }

    std::optional<E> select(const QString& id) const override
    {
        return mapper_.entityFirstIn(openStore()->objects(O::className(), storeQuery(Identity(id))));
    }

    std::int64_t count(const std::optional<AnyQuery>& query) const override
    {
        return openStore()->count(O::className(), storeQuery(query));
    }

    bool exists(const QString& id) const override
    {
        return !openStore()->objects(O::className(), storeQuery(Identity(id))).isEmpty();
    }

    void create(const E& entity, bool update) const override { add(entity, store::AddOptions{update, {}}); }

    void createKeepingLikes(const E& entity) const override
    {
        add(entity, store::AddOptions{true, {RealmImage::className() + QStringLiteral(".liked")}});
    }

    void remove(const E& entity) const override
    {
        openStore()->remove(O::className(), storeQuery(Identity(entity.id())));
    }

    void remove(const std::optional<AnyQuery>& query) const override
    {
        openStore()->remove(O::className(), storeQuery(query));
    }

    void update(const std::vector<AnyProperty>& properties) const override
    {
        store::ValueMap values;
        for (const AnyProperty& property : properties) {
            PropertyPair pair = property.pair();
            values[pair.name] = std::move(pair.value);
        }
        openStore()->create(O::className(), values, true);
    }

private:
    // Sets the live query up on the main thread, where the store notifies; completes at once
    // when the storage is gone by then. What it builds keeps its own references afterwards.
    template <class T, class Make>
    rx::Observable<T> onMain(Make make) const
    {
        return rx::Observable<T>::deferred([weak = this->weak_from_this(), make]() -> rx::Observable<T> {
                   if (!weak.lock())
                       return rx::Observable<T>::empty();
                   return make(defaultStore());
               })
            .subscribeOn(rx::Schedulers::main());
    }

    // Each result of the live query, as a reference delivered on the notifying queue.
    rx::Observable<store::ResultsReference> liveReferences(const std::optional<AnyQuery>& query) const
    {
        return onMain<store::ResultsReference>([query](const std::shared_ptr<store::Database>& database) {
                   return store::liveResults(database, O::className(), storeQuery(query), store::FirstResult::Synchronous)
                       .map([](const store::Results& results) { return results.threadSafeReference(); });
               })
            .observeOn(scheduler_);
    }

    void add(const E& entity, const store::AddOptions& options) const
    {
        if (const auto object = mapper_.object(entity))
            openStore()->add(*object, options);
    }

    std::shared_ptr<dispatch::ConcurrentQueue> notifyingQueue_;
    AnyMapper<E, O> mapper_;
    rx::SchedulerPtr scheduler_;
};

extern template class RealmStorage<Section, RealmSection>;
extern template class RealmStorage<Category, RealmCategory>;
extern template class RealmStorage<Collection, RealmCollection>;
extern template class RealmStorage<PreviewSegment, RealmSegment>;
extern template class RealmStorage<Image, RealmImage>;
extern template class RealmStorage<Package, RealmPackage>;
extern template class RealmStorage<Wallpaper, RealmWallpaper>;
extern template class RealmStorage<Slot, RealmSlot>;

} // namespace velora
