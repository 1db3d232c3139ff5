#include "data/Repository/Repository.h"

#include "data/Mappers/Mappers.h"
#include "data/Queries/Queries.h"

#include "Model/Package.h"
#include "Model/Slot.h"
#include "Model/Wallpaper.h"
#include "Networking/FailureWords.h"
#include "Networking/RxVeloraProviderError.h"
#include "foundation/NotificationCenter.h"
#include "rx/Schedulers.h"

#include <algorithm>
#include <iterator>

namespace velora {

const QString RepositoryProtocol::likeNotKeptNotification = QStringLiteral("velora.likes.notKept");

namespace {

using Signal = RepositoryProtocol::Signal;
template <class T>
using Events = RepositoryProtocol::Events<T>;

// At most one accepted refresh signal per stream in this time.
constexpr auto kRefreshInterval = std::chrono::seconds(1);

// The signals merged, after one that fires at once.
Signal immediately(std::vector<Signal> events)
{
    events.insert(events.begin(), Signal::just(rx::Unit{}));
    return rx::merge(std::move(events));
}

// The live values after the one read at subscription. The live query's first value is that
// one, unless a write landed between the read and the query's start: then it is news.
template <class V>
rx::Observable<V> after(const rx::Observable<V>& live, V stored)
{
    return rx::Observable<V>::deferred([live, stored] {
        auto first = std::make_shared<bool>(true);
        return live.filter([first, stored](const V& value) { return !std::exchange(*first, false) || !(value == stored); });
    });
}

template <class T>
Events<T> errorsOnly(const Events<T>& events)
{
    return events.filter([](const rx::Event<T>& event) { return event.isError(); });
}

using Likes = QHash<QString, std::optional<bool>>;

// An image sent without a like state keeps the stored one, as catalogue saves do.
std::optional<Image> keepingLike(const std::optional<Image>& image, const Likes& likes)
{
    if (!image || image->liked())
        return image;
    return image->like(likes.value(image->id()));
}

// The sections as the store would hold them once saved over `likes`.
std::vector<Section> asStored(const std::vector<Section>& sections, const Likes& likes)
{
    std::vector<Section> held;
    for (const Section& sent : sections) {
        const Section section = storedForm(sent);
        std::vector<PreviewSegment> segments;
        for (const PreviewSegment& segment : section.segments())
            segments.emplace_back(segment.id(), segment.title(), segment.slug(), segment.type(), segment.subtitle(),
                                  keepingLike(segment.thumbnail(), likes));
        held.emplace_back(section.id(), section.style(), section.title(), section.subtitle(), section.order(),
                          keepingLike(section.thumbnail(), likes), std::move(segments));
    }
    return held;
}

// Whether saving the download would change the stored list: both lists in the form the store
// holds them, compared section by section in order, so the cost grows with the sections alone
// (a sequence diff of thousands of changed sections took seconds). Section equality takes in
// each section's segments, so a change inside a section counts too.
bool differs(const std::vector<Section>& stored, const std::vector<Section>& downloaded)
{
    Likes likes;
    const auto note = [&likes](const std::optional<Image>& image) {
        if (image)
            likes.insert(image->id(), image->liked());
    };
    for (const Section& section : stored) {
        note(section.thumbnail());
        for (const PreviewSegment& segment : section.segments())
            note(segment.thumbnail());
    }
    return asStored(stored, likes) != asStored(downloaded, likes);
}

// An image without a like state is not liked.
bool isLiked(const Image& image)
{
    return image.liked().value_or(false);
}

// The images whose like state is not `liked`.
std::vector<Image> differingFrom(const std::vector<Image>& images, bool liked)
{
    std::vector<Image> differing;
    std::copy_if(images.begin(), images.end(), std::back_inserter(differing),
                 [liked](const Image& image) { return isLiked(image) != liked; });
    return differing;
}

std::vector<Image> likedAs(const std::vector<Image>& images, std::optional<bool> liked)
{
    std::vector<Image> changed;
    std::transform(images.begin(), images.end(), std::back_inserter(changed),
                   [liked](const Image& image) { return image.like(liked); });
    return changed;
}

// How a failed change met the token it carried.
enum class TokenFate { unrefused, refused, replaced };

TokenFate tokenFate(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RxVeloraProviderError& failed) {
        if (failed.tokenReplaced())
            return TokenFate::replaced;
        if (failed.kind() != RxVeloraProviderError::Kind::status || failed.statusCode() != 401)
            return TokenFate::unrefused;
        return TokenFate::refused;
    } catch (...) {
        return TokenFate::unrefused;
    }
}

// The images of the collection whose ids are in `ids`, in collection order.
std::vector<Image> named(const Collection& collection, const QSet<QString>& ids)
{
    std::vector<Image> images;
    std::copy_if(collection.images().begin(), collection.images().end(), std::back_inserter(images),
                 [&ids](const Image& image) { return ids.contains(image.id()); });
    return images;
}

template <class T>
void append(std::vector<T>& to, const std::vector<T>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

template <class... E>
std::optional<rx::Observable<bool>> existsAmong(const StorageServiceProtocol& storage, const std::type_info& type,
                                                const AnyQuery& query)
{
    std::optional<rx::Observable<bool>> found;
    ((type == typeid(E) && (found = storage.exists<E>(query), true)) || ...);
    return found;
}

} // namespace

std::shared_ptr<Repository> Repository::create(std::shared_ptr<StorageServiceProtocol> storage,
                                               std::shared_ptr<NetworkServiceProtocol> network,
                                               std::shared_ptr<Reachability> reachability)
{
    return std::make_shared<Repository>(Passkey(), std::move(storage), std::move(network), std::move(reachability));
}

Repository::Repository(Passkey, std::shared_ptr<StorageServiceProtocol> storage,
                       std::shared_ptr<NetworkServiceProtocol> network, std::shared_ptr<Reachability> reachability)
    : storage_(std::move(storage)), network_(std::move(network)), reachability_(std::move(reachability))
{
}

rx::Observable<bool> Repository::existsOfType(const std::type_info& type, const AnyQuery& query) const
{
    if (auto found = existsAmong<Section, Category, Collection, PreviewSegment, Image, Package, Wallpaper, Slot>(
            *storage_, type, query))
        return *found;
    fatal(QStringLiteral("Must implement"));
}

// Reads

Events<std::vector<Section>> Repository::sections(Signal force) const
{
    return entities<Section>(
        {std::move(force)}, SectionQuery::byOrder(),
        [](const Repository& self, const std::vector<Section>& sections) { self.process(sections); },
        [](const NetworkServiceProtocol& network) { return network.sections(); });
}

Events<std::vector<PreviewSegment>> Repository::categories(Signal force) const
{
    return entities<PreviewSegment>(
        {std::move(force)}, PreviewSegmentQuery::byType(SegmentType::category),
        [](const Repository& self, const std::vector<PreviewSegment>& segments) { self.process(segments); },
        [](const NetworkServiceProtocol& network) { return network.categories(); });
}

Events<std::vector<Collection>> Repository::favorites(Signal force) const
{
    return entities<Collection>(
        {std::move(force)}, CollectionQuery::liked(),
        [](const Repository& self, const std::vector<Collection>& collections) { self.process(collections); },
        [](const NetworkServiceProtocol& network) { return network.favorites(); });
}

Events<Image> Repository::image(const QString& id, bool last, Signal force) const
{
    return entity<Image>(id, last, {std::move(force)});
}

Events<Category> Repository::category(const QString& id, bool last, Signal force) const
{
    return entityOrSegment<Category>(id, last, {std::move(force)});
}

Events<Collection> Repository::collection(const QString& id, bool last, Signal force) const
{
    return entityOrSegment<Collection>(id, last, {std::move(force)});
}

Events<Section> Repository::section(const QString& id, bool last, Signal force) const
{
    return entity<Section>(id, last, {std::move(force)});
}

// The pipelines. Each stream starts on its first subscriber with a store read on the
// subscribing thread (a failing read ends the stream with that error), is shared while
// connected, and starts afresh after its last subscriber has left.

template <class E>
Events<E> Repository::entity(const QString& id, bool last, std::vector<Signal> events) const
{
    return storedFirst<E>(id, last, std::move(events), nullptr);
}

// A category or collection not stored yet is shown from its preview segment first.
template <class E>
Events<E> Repository::entityOrSegment(const QString& id, bool last, std::vector<Signal> events) const
{
    return storedFirst<E>(id, last, std::move(events), [id](const Repository& self) -> std::optional<E> {
        const std::optional<PreviewSegment> segment = self.storage_->template select<PreviewSegment>(id);
        return segment ? std::optional<E>(E(*segment, {})) : std::nullopt;
    });
}

template <class E>
Events<E> Repository::storedFirst(const QString& id, bool last, std::vector<Signal> events, Preview<E> preview) const
{
    return Events<E>::deferred([weak = weak_from_this(), id, last, events, preview]() -> Events<E> {
               const auto self = weak.lock();
               if (!self)
                   return Events<E>::empty();
               const std::optional<E> stored = self->storage_->template select<E>(id);
               if (stored)
                   return self->byId<E>(id, last, stored, rx::merge(events)).startWith(rx::Event<E>::next(*stored));
               const std::optional<E> shown = preview ? preview(*self) : std::nullopt;
               const Events<E> updates = self->byId<E>(id, last, stored, immediately(events));
               return shown ? updates.startWith(rx::Event<E>::next(*shown)) : updates;
           })
        .share(1);
}

template <class E>
Events<std::vector<E>> Repository::entities(std::vector<Signal> events, const AnyQuery& query,
                                            Process<std::vector<E>> process, Download<std::vector<E>> download) const
{
    using List = std::vector<E>;
    return Events<List>::deferred([weak = weak_from_this(), events, query, process, download]() -> Events<List> {
               const auto self = weak.lock();
               if (!self)
                   return Events<List>::empty();
               const List stored = self->storage_->template select<E>(query);
               const Events<List> live = after(self->storage_->template entities<E>(query), stored)
                                             .map([](const List& entities) { return rx::Event<List>::next(entities); });
               const Signal trigger = stored.empty() ? immediately(events) : rx::merge(events);
               return self->update<List>(trigger, download, process, live).startWith(rx::Event<List>::next(stored));
           })
        .share(1);
}

template <class E>
Events<E> Repository::byId(const QString& id, bool last, const std::optional<E>& stored, Signal trigger) const
{
    std::optional<Events<E>> live;
    if (last)
        live = after(storage_->template entity<E>(id), stored)
                   .filter([](const std::optional<E>& entity) { return entity.has_value(); })
                   .map([](const std::optional<E>& entity) { return rx::Event<E>::next(*entity); });
    return update<E>(
        std::move(trigger), [id](const NetworkServiceProtocol& network) { return network.template entity<E>(id); },
        [](const Repository& self, const E& entity) { self.storage_->createKeepingLikes(entity); }, std::move(live));
}

template <class T>
Events<T> Repository::update(Signal trigger, Download<T> download, Process<T> process, std::optional<Events<T>> live) const
{
    const std::weak_ptr<const Repository> weak = weak_from_this();
    // Only values go to the saver: its error stream then stays open for the stream's whole
    // life and reports every failed write.
    const auto saver = storage_->template perform<T>([weak, process](const T& value) {
        if (const auto self = weak.lock())
            process(*self, value);
    });
    const rx::AnyObserver<T> save = saver.second;
    // A signal inside the second is kept for its end, not dropped: it may be the network's
    // return just after a download that failed.
    const Events<T> downloads =
        trigger.throttle(kRefreshInterval, rx::Schedulers::main(), true)
            .flatMapLatest([weak, download, save](const rx::Unit&) -> Events<T> {
                const auto self = weak.lock();
                if (!self)
                    return Events<T>::empty();
                // Saved once its events have gone out, so that a failed write is told after them.
                auto value = std::make_shared<std::optional<T>>();
                return download(*self->network_)
                    .doOn({.onNext =
                               [value](const rx::Event<T>& event) {
                                   if (event.isNext())
                                       *value = event.element();
                               },
                           .onCompleted =
                               [value, save] {
                                   if (*value)
                                       save.onNext(**value);
                               }});
            });
    const Events<T> writeFailures =
        saver.first.map([](const std::exception_ptr& error) { return rx::Event<T>::error(error); });
    if (!live)
        return rx::merge(writeFailures, downloads);
    return rx::merge(writeFailures, *live, errorsOnly(downloads));
}

// Process steps, inside the write job of one download.

template <class E>
void Repository::createOrUpdate(const std::vector<E>& entities) const
{
    for (const E& entity : entities)
        storage_->createKeepingLikes(entity);
}

// The stored sections are replaced only when the download differs, sparing a write and the
// live query's new list when a refresh brings back the same sections. Their segments stay.
void Repository::process(const std::vector<Section>& sections) const
{
    if (!differs(storage_->select<Section>(), sections))
        return;
    storage_->remove<Section>();
    for (const Section& section : sections)
        storage_->createKeepingLikes(section);
}

// The download holds every category. Stored previews it no longer names go, with their stored
// category, unless a section still shows them.
void Repository::process(const std::vector<PreviewSegment>& categories) const
{
    createOrUpdate(categories);
    QSet<QString> kept;
    for (const PreviewSegment& category : categories)
        kept.insert(category.id());
    for (const Section& section : storage_->select<Section>())
        for (const PreviewSegment& segment : section.segments())
            kept.insert(segment.id());
    for (const PreviewSegment& stored : storage_->select<PreviewSegment>(PreviewSegmentQuery::byType(SegmentType::category))) {
        if (kept.contains(stored.id()))
            continue;
        storage_->remove(Category(stored, {}));
        storage_->remove(stored);
    }
}

// The download holds every collection the account likes. Stored images of liked collections
// it no longer names are liked no more, unless a downloaded collection holds them too.
void Repository::process(const std::vector<Collection>& favorites) const
{
    createOrUpdate(favorites);
    QSet<QString> collections;
    QSet<QString> images;
    for (const Collection& collection : favorites) {
        collections.insert(collection.id());
        for (const Image& image : collection.images())
            images.insert(image.id());
    }
    for (const Collection& stored : storage_->select<Collection>(CollectionQuery::liked())) {
        if (collections.contains(stored.id()))
            continue;
        for (const Image& image : stored.images())
            if (isLiked(image) && !images.contains(image.id()))
                storage_->create(image.like(false), true);
    }
}

// Likes

rx::AnyObserver<bool> Repository::like(const QString& clnId) const
{
    return rx::AnyObserver<bool>([weak = weak_from_this(), clnId](const bool& liked) {
        const auto self = reachable(weak);
        if (!self)
            return;
        const auto snapshot = self->storedOrNothing<Collection>(clnId);
        if (!snapshot)
            return;
        const std::vector<Image> differing = differingFrom(snapshot->images(), liked);
        self->likeOptimistically(likedAs(differing, liked), differing, self->network_->like(liked, clnId));
    });
}

rx::AnyObserver<bool> Repository::like(const QString& clnId, const QString& imgId) const
{
    return rx::AnyObserver<bool>([weak = weak_from_this(), clnId, imgId](const bool& liked) {
        const auto self = reachable(weak);
        if (!self)
            return;
        const auto snapshot = self->storedOrNothing<Image>(imgId);
        if (!snapshot)
            return;
        const std::vector<Image> differing = differingFrom({*snapshot}, liked);
        self->likeOptimistically(likedAs(differing, liked), differing,
                                 self->network_->like(liked, clnId, QSet<QString>{imgId}));
    });
}

rx::AnyObserver<RepositoryProtocol::LikeSets> Repository::likeImages(const QString& clnId) const
{
    return rx::AnyObserver<LikeSets>([weak = weak_from_this(), clnId](const LikeSets& sets) {
        const auto self = reachable(weak);
        if (!self)
            return;
        const auto snapshot = self->storedOrNothing<Collection>(clnId);
        if (!snapshot)
            return;
        // Unlikes are written after likes, so an id in both sets ends up not liked.
        const std::vector<Image> toLike = named(*snapshot, sets.first);
        const std::vector<Image> toUnlike = named(*snapshot, sets.second);
        std::vector<Image> changed = likedAs(toLike, true);
        append(changed, likedAs(toUnlike, false));
        std::vector<Image> before = toLike;
        append(before, toUnlike);
        self->likeOptimistically(changed, std::move(before), self->network_->like(clnId, sets.first, sets.second));
    });
}

rx::AnyObserver<RepositoryProtocol::LikeSets> Repository::like() const
{
    return rx::AnyObserver<LikeSets>([weak = weak_from_this()](const LikeSets& sets) {
        const auto self = reachable(weak);
        if (!self)
            return;
        const auto stored = [&self](const QSet<QString>& ids) {
            std::vector<Collection> collections;
            for (const QString& id : ids)
                if (auto collection = self->storedOrNothing<Collection>(id))
                    collections.push_back(std::move(*collection));
            return collections;
        };
        const std::vector<Collection> toLike = stored(sets.first);
        const std::vector<Collection> toUnlike = stored(sets.second);

        std::vector<Image> changed;
        for (const Collection& collection : toLike)
            append(changed, likedAs(differingFrom(collection.images(), true), true));
        for (const Collection& collection : toUnlike)
            append(changed, likedAs(differingFrom(collection.images(), false), false));
        const auto writer = self->imageWriter();
        writer.onNext(changed);

        // One request per collection; a failure puts back only that collection's images.
        for (const Collection& collection : toLike)
            restoreOnFailure(self->network_->like(true, collection.id()), writer,
                             differingFrom(collection.images(), true));
        for (const Collection& collection : toUnlike)
            restoreOnFailure(self->network_->like(false, collection.id()), writer,
                             differingFrom(collection.images(), false));
    });
}

std::shared_ptr<const Repository> Repository::reachable(const std::weak_ptr<const Repository>& weak)
{
    auto self = weak.lock();
    if (!self || !self->reachability_->isReachable())
        return nullptr;
    return self;
}

void Repository::likeOptimistically(const std::vector<Image>& changed, std::vector<Image> snapshot,
                                    const Events<Collection>& request) const
{
    const auto writer = imageWriter();
    writer.onNext(changed);
    restoreOnFailure(request, writer, std::move(snapshot));
}

void Repository::restoreOnFailure(const Events<Collection>& request, rx::AnyObserver<std::vector<Image>> writer,
                                  std::vector<Image> snapshot)
{
    request.dematerialize().subscribe(
        [](const Collection&) {}, [writer = std::move(writer), snapshot = std::move(snapshot)](std::exception_ptr error) {
            // A refused token ends the sign-in, whose sign-out clears the likes: the snapshot goes
            // back without them, so an unlike is not undone over that clearing. A token already
            // replaced, however its call ended, had its sign-in's likes cleared by then; what is
            // stored now is the newer sign-in's.
            switch (tokenFate(error)) {
            case TokenFate::unrefused:
                writer.onNext(snapshot);
                NotificationCenter::defaultCenter().post(RepositoryProtocol::likeNotKeptNotification, nullptr,
                                                         {{QStringLiteral("words"), failureWords(error)}});
                break;
            case TokenFate::refused:
                writer.onNext(likedAs(snapshot, std::nullopt));
                break;
            case TokenFate::replaced:
                break;
            }
        });
}

rx::AnyObserver<std::vector<Image>> Repository::imageWriter() const
{
    return storage_
        ->perform<std::vector<Image>>([weak = weak_from_this()](const std::vector<Image>& images) {
            if (const auto self = weak.lock())
                for (const Image& image : images)
                    self->storage_->create(image, true);
        })
        .second;
}

template <class E>
std::optional<E> Repository::storedOrNothing(const QString& id) const
{
    try {
        return storage_->template select<E>(id);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace velora
