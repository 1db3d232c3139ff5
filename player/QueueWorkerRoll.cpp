// Roll editing: a picture on one screen, adding and removing collections and images, and the
// live questions about them.

#include "player/QueueWorker.h"

#include "Model/Collection.h"
#include "Model/Package.h"
#include "data/Queries/Queries.h"
#include "player/QueueWorkerError.h"
#include "rx/operators/Combine.h"
#include "rx/operators/Merge.h"

#include <QSet>
#include <variant>

namespace velora {

namespace {

// With no `liked` the whole list is selected. An image whose own mark is unset counts as not
// liked: for such an image `selects(false, image)` is true and `selects(true, image)` is false.
bool selects(std::optional<bool> liked, const Image& image)
{
    if (!liked)
        return true;
    return *liked ? image.liked().value_or(false) : !image.liked().value_or(false);
}

// Builds the value only. The handlers below put it into a package's list and store it by storing
// that package.
Wallpaper newWallpaper(const Image& image, const PackageSegment& package)
{
    return Wallpaper(WallpaperSegment(image, package));
}

// Wanted only when the store has no package under the collection's id; the handlers look that up
// first, so that a package already there keeps its pictures.
Package newPackage(const Collection& collection)
{
    return Package(PackageSegment(collection.segment()));
}

// Gives a copy, so the result may outlive `collection`. The handlers turn an empty result into
// `imageNotFound`.
std::optional<Image> imageOf(const Collection& collection, const QString& imgId)
{
    for (const auto& image : collection.images())
        if (image.id() == imgId)
            return image;
    return std::nullopt;
}

// The pictures of collection `clnId` in the Roll once the changes not made yet are: `inRoll` as
// the store has them, `images` the collection's.
QSet<QString> inRollAsAsked(QSet<QString> inRoll, const std::vector<PendingChanges::Entry>& pending, const QString& clnId,
                            const std::vector<Image>& images)
{
    // Applies one change to each image that `liked` selects, by the same `selects` test the
    // handlers use when the command is carried out.
    const auto each = [&](std::optional<bool> liked, auto&& change) {
        for (const auto& image : images)
            if (selects(liked, image))
                change(image.id());
    };
    // The entries are replayed in their order, so the later one wins: an append of picture a
    // followed by a removal of a leaves a out, and the reverse order leaves it in. Commands for
    // other collections match no branch and change nothing.
    for (const auto& [number, command] : pending) {
        if (const auto* set = std::get_if<command::Set>(&command); set && set->clnId == clnId)
            inRoll.insert(set->imgId);
        else if (const auto* append = std::get_if<command::AppendSingle>(&command); append && append->clnId == clnId)
            inRoll.insert(append->imgId);
        else if (const auto* remove = std::get_if<command::RemoveSingle>(&command); remove && remove->clnId == clnId)
            inRoll.remove(remove->imgId);
        else if (const auto* appendAll = std::get_if<command::AppendPlural>(&command); appendAll && appendAll->clnId == clnId)
            each(appendAll->liked, [&](const QString& id) { inRoll.insert(id); });
        else if (const auto* removeAll = std::get_if<command::RemovePlural>(&command); removeAll && removeAll->clnId == clnId)
            each(removeAll->liked, [&](const QString& id) { inRoll.remove(id); });
    }
    return inRoll;
}

using Pending = std::vector<PendingChanges::Entry>;

// A live question's answer from the store's side and the changes not made yet. A change leaves
// the pending ones as its job commits, before the store's live update has crossed the threads to
// here: the store is then read anew, so that the window never shows the state before the change
// in between. `readNow` reads the store's side as the live stream gives it; the store is held
// weakly, as its own streams hold it.
template <class S, class F>
auto asAsked(const rx::Observable<S>& stored, const rx::Observable<Pending>& pending,
             std::function<S(const StorageServiceProtocol&)> readNow, std::weak_ptr<StorageServiceProtocol> storage,
             F answer)
{
    // Either stream may speak first, so both sides start empty, and the filter below holds back
    // any answer until each has given a value.
    struct Sides {
        std::optional<S> stored;
        std::optional<Pending> pending;
    };
    using Side = std::variant<S, Pending>;
    // Both streams become one, so that a single scan sees their values in order of arrival and
    // needs no state outside it. The sides are told apart by type, hence `S` must not itself be
    // `Pending`.
    return rx::merge(stored.map([](const S& value) { return Side(value); }), pending.map([](const Pending& value) { return Side(value); }))
        .scan(Sides{}, [readNow = std::move(readNow), storage = std::move(storage)](Sides sides, const Side& side) {
            if (const auto* value = std::get_if<S>(&side)) {
                sides.stored = *value;
                return sides;
            }
            const auto& next = std::get<Pending>(side);
            // Entries are compared by number. Going from 4, 5 to 5 means that 4 has left and the
            // store must be read again; going from 5 to 5, 6 only adds one, and the stored side
            // stays as it is. The first list has nothing before it to compare with, so it never
            // causes a read.
            const bool left = sides.pending && std::any_of(sides.pending->begin(), sides.pending->end(), [&](const auto& entry) {
                return std::none_of(next.begin(), next.end(), [&](const auto& still) { return still.first == entry.first; });
            });
            // Replaced only after the comparison above, which needs the previous list.
            sides.pending = next;
            // Without a stored value yet there is nothing out of date to replace: the first one is
            // still to come from the live stream. A store already gone is simply not read.
            if (const auto service = storage.lock(); left && sides.stored && service) {
                try {
                    sides.stored = readNow(*service);
                } catch (...) {
                    // A store that cannot be read now: its live stream says what it has.
                }
            }
            return sides;
        })
        .filter([](const Sides& sides) { return sides.stored && sides.pending; })
        .map([answer = std::move(answer)](const Sides& sides) { return answer(*sides.stored, *sides.pending); });
}

// For handlers that cannot go on without the collection: a missing one ends the command with
// `collectionNotFound`, so callers need no check of their own.
Collection requireCollection(const StorageServiceProtocol& storage, const QString& clnId)
{
    auto collection = storage.select<Collection>(clnId);
    if (!collection)
        throw QueueWorkerError(QueueWorkerError::Case::collectionNotFound);
    return std::move(*collection);
}

} // namespace

// Moves one screen from the picture it shows to the asked one. The asked picture is found in the
// store or added to its collection's package, gains the screen's slot, and then the picture shown
// before loses it. Any other screens of either picture are kept.
void QueueWorker::handleSetWallpaper(const command::Set& command)
{
    if (const auto source = TrackerService::Source::fromMeta(command.meta))
        track(TrackerService::Set{*source, command.clnId, command.imgId, int(screens().size())});
    // This copy is taken before any write. `slot` below points into it and so still names the
    // picture that had the screen after the store has changed.
    const auto current = sortedSlots();
    // With no slots there is no screen to move, so the command goes back to the machine as a plain
    // append of the same picture.
    if (current.empty()) {
        emitInput(MachineInput::refresh(command::AppendSingle{command.clnId, command.imgId, {}}));
        return;
    }
    // Checked before the first write, so an unknown screen leaves the Roll as it was.
    const auto slot = std::find_if(current.begin(), current.end(), [&](const Slot& s) { return s.id() == command.dspId; });
    if (slot == current.end())
        throw QueueWorkerError(QueueWorkerError::Case::displayNotFound);

    // Three cases: the picture is in the store already and is used as it is, whichever package
    // holds it; its collection has a package, and the picture joins the end of that list; or there
    // is no package, and one is made with this picture alone.
    const auto wallpaper = [&]() -> Wallpaper {
        if (auto stored = storage_->select<Wallpaper>(command.imgId))
            return std::move(*stored);
        const Collection collection = requireCollection(*storage_, command.clnId);
        const auto image = imageOf(collection, command.imgId);
        if (!image)
            throw QueueWorkerError(QueueWorkerError::Case::imageNotFound);
        if (const auto package = storage_->select<Package>(command.clnId)) {
            Wallpaper made = newWallpaper(*image, package->segment());
            auto list = package->wallpapers();
            list.push_back(made);
            storage_->create(package->wallpapers(std::move(list)), true);
            return made;
        }
        const Package package = newPackage(collection);
        Wallpaper made = newWallpaper(*image, package.segment());
        storage_->create(package.wallpapers({made}), true);
        return made;
    }();
    // A picture already on this screen ends the command here: no write, and the timing is not
    // restarted.
    const auto& held = wallpaper.slotList();
    if (std::any_of(held.begin(), held.end(), [&](const Slot& s) { return s.id() == command.dspId; }))
        return;
    // The copied slot keeps its screen but points at the new picture. Its `original` belonged to
    // the picture shown before and has to be cleared. The slots the picture already held follow,
    // so it stays on those screens too.
    std::vector<Slot> list{slot->wallpaper(wallpaper.segment()).original(std::nullopt)};
    list.insert(list.end(), held.begin(), held.end());
    storage_->create(wallpaper.slotList(std::move(list)), true);

    const auto old = storage_->select<Wallpaper>(slot->wallpaper().id());
    if (!old)
        throw QueueWorkerError(QueueWorkerError::Case::imageNotFound);
    // If the old picture was on screens 1 and 2 and screen 1 was asked for, it keeps the slot of
    // screen 2.
    std::vector<Slot> kept;
    for (const auto& s : old->slotList())
        if (s.id() != command.dspId)
            kept.push_back(s);
    // The old picture gets the present moment as its order date, as `release()` does for pictures
    // a rotation takes down.
    storage_->create(old->slotList(std::move(kept)).orderDateInUse(Date::now()), true);

    // Comes after both pictures are written. The status becomes paused with a full interval left
    // even if the rotation was playing, and `updateChanges()` reads the slots anew, so it must see
    // the finished move.
    restartTiming();
    updateChanges();
    loadIfNeed();
}

// Makes the package hold the selected pictures, which replaces its list instead of only adding to
// it. With a, b and c in the package and a and d selected, the list becomes a, d: a is kept as
// stored, d is made new, b and c leave. Selected pictures that another package holds are passed
// over.
void QueueWorker::handleAppendLiked(const command::AppendPlural& command)
{
    const Collection collection = requireCollection(*storage_, command.clnId);
    if (collection.images().empty())
        throw QueueWorkerError(QueueWorkerError::Case::collectionIsEmpty);
    if (const auto source = TrackerService::Source::fromMeta(command.meta))
        track(TrackerService::Append{*source, command.clnId, std::nullopt});
    std::vector<Image> images;
    for (const auto& image : collection.images())
        if (selects(command.liked, image))
            images.push_back(image);
    // Counted before the writes: `startOrPrefetch()` tells by zero that the Roll was empty until
    // this command.
    const std::int64_t before = storage_->count<Wallpaper>();

    std::vector<Image> appended;
    if (const auto package = storage_->select<Package>(command.clnId)) {
        std::vector<Wallpaper> list;
        QSet<QString> listed;
        for (const auto& image : images) {
            // The package's own pictures are looked for first, since `exists` would find them as
            // well and they would be mistaken for another package's. Reusing the stored object
            // keeps its slots and order dates.
            const auto own = std::find_if(package->wallpapers().begin(), package->wallpapers().end(),
                                          [&](const Wallpaper& w) { return w.id() == image.id(); });
            if (own != package->wallpapers().end()) {
                list.push_back(*own);
            } else if (storage_->exists<Wallpaper>(image.id())) {
                // Held by another package: it stays there, with its screens and place.
                continue;
            } else {
                list.push_back(newWallpaper(image, package->segment()));
                appended.push_back(image);
            }
            // Reached only by pictures that went into `list`; the loop below treats the package's
            // other pictures as having left.
            listed.insert(image.id());
        }
        // The new list must be stored before the loop below looks for other holders, or this
        // package's old list would still count as one. `package` itself is the copy read earlier,
        // so the loop goes over the old pictures.
        storage_->create(package->wallpapers(list), true);
        // Pictures that left this package and that no other package lists leave the Roll.
        for (const auto& wallpaper : package->wallpapers()) {
            if (listed.contains(wallpaper.id()))
                continue;
            const auto packages = storage_->select<Package>();
            const bool elsewhere = std::any_of(packages.begin(), packages.end(), [&](const Package& p) {
                return std::any_of(p.wallpapers().begin(), p.wallpapers().end(),
                                   [&](const Wallpaper& w) { return w.id() == wallpaper.id(); });
            });
            if (!elsewhere)
                storage_->remove(wallpaper);
        }
    } else {
        const Package made = newPackage(collection);
        std::vector<Wallpaper> list;
        for (const auto& image : images) {
            // One picture belongs to one package at a time, so those already in the Roll are left
            // where they are.
            if (storage_->exists<Wallpaper>(image.id()))
                continue;
            list.push_back(newWallpaper(image, made.segment()));
            appended.push_back(image);
        }
        storage_->create(made.wallpapers(std::move(list)), true);
    }

    // Comes before the Roll is published, so that the waiting pictures go out in their shuffled
    // order.
    shuffleIfNeed();
    if (!achieveConsistency())
        updateChanges();
    startOrPrefetch(before, appended);
}

// Adds one picture to the end of its collection's package, making the package if there is none.
// The check for a duplicate covers the whole Roll, not this collection alone, and a duplicate is
// an error here, while `handleAppendLiked()` passes over it.
void QueueWorker::handleAppendImgId(const command::AppendSingle& command)
{
    if (storage_->exists<Wallpaper>(command.imgId))
        throw QueueWorkerError(QueueWorkerError::Case::wallpaperAlreadyExists);
    const Collection collection = requireCollection(*storage_, command.clnId);
    const auto image = imageOf(collection, command.imgId);
    if (!image)
        throw QueueWorkerError(QueueWorkerError::Case::imageNotFound);
    if (const auto source = TrackerService::Source::fromMeta(command.meta))
        track(TrackerService::Append{*source, command.clnId, command.imgId});
    // Has to be read before the picture is stored, or an empty Roll would already count one.
    const std::int64_t before = storage_->count<Wallpaper>();
    if (const auto package = storage_->select<Package>(command.clnId)) {
        auto list = package->wallpapers();
        list.push_back(newWallpaper(*image, package->segment()));
        storage_->create(package->wallpapers(std::move(list)), true);
    } else {
        const Package made = newPackage(collection);
        storage_->create(made.wallpapers({newWallpaper(*image, made.segment())}), true);
    }
    shuffleIfNeed();
    if (!achieveConsistency())
        updateChanges();
    startOrPrefetch(before, {*image});
}

// `before` is the number of pictures ahead of the append. If there were some, the rotation is left
// alone and the new pictures are only loaded in advance. If there were none, this append starts
// the rotation.
void QueueWorker::startOrPrefetch(std::int64_t before, const std::vector<Image>& appended)
{
    if (before != 0) {
        // Loading ahead is optional, so without a network it is skipped and no error is raised.
        if (!reachability_->isReachable())
            return;
        for (const auto& image : appended)
            keepLoad(pictureLoader_->load(image), false);
        return;
    }
    const PlayerStatus status = playerStatusSetting();
    for (const auto& wallpaper : playingImages())
        track(TrackerService::Play{TrackerService::Source::auto_, wallpaper.package().id(), wallpaper.id(), true});
    // The time left is kept: paused with 40 seconds remaining becomes playing with a fire date 40
    // seconds from now. While suspended no fire date is set; the state to be restored becomes
    // playing instead. A status that is already playing stays untouched.
    if (const auto* paused = status.as<PlayerStatus::Paused>())
        writePlayerStatus(PlayerStatus::playing(now_().addingSeconds(paused->remaining)));
    else if (const auto* suspended = status.as<PlayerStatus::Suspended>())
        writePlayerStatus(PlayerStatus::suspended(PlayerStatus::State::wasPlaying, suspended->remaining));
}

// Removes the selected pictures of one package, and the package too once none is left. The
// selection goes by the image each stored wallpaper carries; the collection is not read.
void QueueWorker::handleRemoveLiked(const command::RemovePlural& command)
{
    const auto package = storage_->select<Package>(command.clnId);
    if (!package)
        throw QueueWorkerError(QueueWorkerError::Case::collectionNotFound);
    if (const auto source = TrackerService::Source::fromMeta(command.meta))
        track(TrackerService::Remove{*source, command.clnId, std::nullopt});
    std::size_t doomed = 0;
    for (const auto& wallpaper : package->wallpapers()) {
        if (!selects(command.liked, wallpaper.image()))
            continue;
        storage_->remove(wallpaper);
        ++doomed;
    }
    // `package` was read before the removals, so its size is still the old one. With five pictures
    // and two removed the package stays; with five of five it goes.
    if (doomed == package->wallpapers().size())
        storage_->remove(*package);
    if (!achieveConsistency())
        updateChanges();
}

// Takes one picture out of the Roll. Both lookups come before tracking and removal, so a failed
// command neither reports nor changes anything.
void QueueWorker::handleRemoveImgId(const command::RemoveSingle& command)
{
    const auto package = storage_->select<Package>(command.clnId);
    if (!package)
        throw QueueWorkerError(QueueWorkerError::Case::collectionNotFound);
    const auto& wallpapers = package->wallpapers();
    const auto wallpaper =
        std::find_if(wallpapers.begin(), wallpapers.end(), [&](const Wallpaper& w) { return w.id() == command.imgId; });
    if (wallpaper == wallpapers.end())
        throw QueueWorkerError(QueueWorkerError::Case::imageNotFound);
    if (const auto source = TrackerService::Source::fromMeta(command.meta))
        track(TrackerService::Remove{*source, command.clnId, command.imgId});
    storage_->remove(*wallpaper);
    // The list is the copy from before the removal and still includes the picture, so a size of
    // one means that it was the last.
    if (wallpapers.size() == 1)
        storage_->remove(*package);
    if (!achieveConsistency())
        updateChanges();
}

// Answers how much of the selection is in the Roll: none, part or all of it. Repeated equal
// answers are dropped, and subscribers share one stream whose latest answer is replayed to
// newcomers.
rx::Observable<Existence> QueueWorker::status(const QString& clnId, std::optional<bool> liked) const
{
    // Counted from the lists, so that `liked` selects on both sides; changes not made yet count
    // as asked.
    using Lists = std::tuple<std::vector<Image>, std::vector<Wallpaper>>;
    // The same two queries serve the live streams and `readNow`, so a fresh read gives just what
    // the stream would.
    const AnyQuery images(ImageQuery::byClnId(clnId));
    const AnyQuery wallpapers(WallpaperQuery::byPkgId(clnId));
    const auto stored = rx::combineLatest(storage_->entities<Image>(images), storage_->entities<Wallpaper>(wallpapers));
    const auto readNow = [images, wallpapers](const StorageServiceProtocol& storage) {
        return Lists(storage.select<Image>(images), storage.select<Wallpaper>(wallpapers));
    };
    return asAsked<Lists>(stored, pendingSubject_.asObservable(), readNow, storage_,
                          [clnId, liked](const Lists& lists, const Pending& pending) {
                              const auto& [images, wallpapers] = lists;
                              QSet<QString> stored;
                              for (const auto& wallpaper : wallpapers)
                                  stored.insert(wallpaper.id());
                              const QSet<QString> inRoll = inRollAsAsked(std::move(stored), pending, clnId, images);
                              QSet<QString> selected;
                              for (const auto& image : images)
                                  if (selects(liked, image))
                                      selected.insert(image.id());
                              // Only selected pictures count, whatever else of the collection is
                              // in the Roll. With four selected, three in the Roll give `half`,
                              // four give `full` and none gives `null`.
                              const auto shown = std::count_if(selected.begin(), selected.end(),
                                                               [&](const QString& id) { return inRoll.contains(id); });
                              // An empty selection has to be caught here: zero of zero would
                              // otherwise come out as `full`.
                              if (shown <= 0 || selected.isEmpty())
                                  return Existence::null;
                              return qsizetype(selected.size()) > qsizetype(shown) ? Existence::half : Existence::full;
                          })
        .distinctUntilChanged()
        .share(1);
}

// Follows one picture of one collection, with changes not made yet taken into account.
rx::Observable<bool> QueueWorker::exists(const QString& clnId, const QString& imgId) const
{
    const AnyQuery package(PackageQuery::ids(clnId, imgId));
    return asAsked<bool>(storage_->exists<Package>(package), pendingSubject_.asObservable(),
                         [package](const StorageServiceProtocol& storage) { return storage.count<Package>(package) > 0; },
                         storage_,
                         [clnId, imgId](bool stored, const Pending& pending) {
                             // The stored yes or no becomes a set of one id or none, so that the
                             // replay used by `status()` can serve here too. A stored no with an
                             // append of this picture still pending gives yes.
                             const QSet<QString> inRoll = stored ? QSet<QString>{imgId} : QSet<QString>{};
                             return inRollAsAsked(inRoll, pending, clnId, {}).contains(imgId);
                         })
        .distinctUntilChanged()
        .share(1);
}

// Goes by the store alone, with no regard to pending changes. `inProgress` is the answer whenever
// no slot matches, so it also covers a picture that is on no screen.
rx::Observable<PaperState> QueueWorker::paperState(const QString&, const QString& imgId) const
{
    return storage_->exists<Slot>(AnyQuery(SlotQuery::byImgIdWithUrl(imgId)))
        .map([](bool loaded) { return loaded ? PaperState::loaded : PaperState::inProgress; })
        .distinctUntilChanged()
        .share(1);
}

} // namespace velora
