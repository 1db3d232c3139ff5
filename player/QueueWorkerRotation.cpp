// The rotation: next set, play and pause, player and rotate modes, the interval, and the
// steps that publish the Roll.

#include "player/QueueWorker.h"

#include "data/Queries/Queries.h"
#include "player/QueueWorkerError.h"

namespace velora {

// Takes a picture off all its screens. The rotation calls this before it reads `waitingImages()`,
// so that released pictures can be picked again when there are few.
void QueueWorker::release(const Wallpaper& wallpaper)
{
    storage_->create(wallpaper.orderDateInUse(Date::now()).slotList({}), true);
}

// Moves the Roll on by one step: the next due time is written first, then pictures are taken down
// and put up as the rotate mode says, and the result is published last.
void QueueWorker::handleNextSetOfImages(const QVariantMap& meta)
{
    const std::int64_t n = storage_->count<Wallpaper>();
    if (n < 1)
        throw QueueWorkerError(QueueWorkerError::Case::queueIsEmpty);
    // Both lists must be taken before any `release()`, which empties the slots they are read from.
    // `currentSlots` then serves as the list of screens to fill.
    const auto playing = playingImages();
    const auto currentSlots = sortedSlots();
    if (const auto source = TrackerService::Source::fromMeta(meta)) {
        const PlayerMode player = playerModeSetting();
        const RotateMode rotate = rotateModeSetting();
        const double interval = rotateIntervalSetting();
        for (const auto& wallpaper : playing)
            track(TrackerService::Skip{*source, wallpaper.package().id(), wallpaper.id(), int(currentSlots.size()), player,
                                       rotate, interval});
    }

    // The next tick is due an interval from now even if the store cannot take this rotation:
    // an overdue status would try again at once, and again.
    const double interval = rotateIntervalSetting();
    const PlayerStatus status = playerStatusSetting();
    // In each status the countdown starts over with a full interval, and the status itself is
    // kept: a paused rotation stays paused, and a suspended one keeps the state it will wake to.
    if (status.as<PlayerStatus::Playing>())
        writePlayerStatus(PlayerStatus::playing(now_().addingSeconds(interval)), Lasting::evenOnRollback);
    else if (status.as<PlayerStatus::Paused>())
        writePlayerStatus(PlayerStatus::paused(interval), Lasting::evenOnRollback);
    else if (const auto* suspended = status.as<PlayerStatus::Suspended>())
        writePlayerStatus(PlayerStatus::suspended(suspended->state, interval), Lasting::evenOnRollback);

    RotateMode mode = rotateModeSetting();
    const bool spread = mode == RotateMode::oneAtTime() || mode == RotateMode::fewAtTime();
    // The forced value normally rules this out; a plain mode over too few pictures rotates as same.
    if (spread && n < std::int64_t(currentSlots.size()))
        mode = RotateMode::same();
    // The first playing picture leaves, the others move up one screen and a waiting one fills the
    // last. With A, B, C playing on three screens and D waiting, the screens then get B, C, D.
    if (mode == RotateMode::oneAtTime()) {
        if (!playing.empty())
            release(playing.front());
        // Guards `begin() + 1`, which would be past the end for an empty list. With one picture or
        // none playing, nothing is left to move up.
        std::vector<Wallpaper> candidates(playing.size() > 1 ? playing.begin() + 1 : playing.end(), playing.end());
        // Read after the release: with three pictures on three screens, the one just taken down is
        // the only one to fill the last screen.
        const auto waiting = waitingImages();
        candidates.insert(candidates.end(), waiting.begin(), waiting.end());
        // Giving each picture a list of one slot also drops the screen it had before. Candidates
        // beyond the number of screens stay waiting.
        for (std::size_t i = 0; i < candidates.size() && i < currentSlots.size(); ++i)
            storage_->create(candidates[i].slotList({currentSlots[i].wallpaper(candidates[i].segment()).original(std::nullopt)}), true);
    } else if (mode == RotateMode::fewAtTime()) {
        // All screens change at once: with A, B playing on two screens and C, D, E waiting, C and
        // D come next.
        for (const auto& wallpaper : playing)
            release(wallpaper);
        const auto waiting = waitingImages();
        for (std::size_t i = 0; i < waiting.size() && i < currentSlots.size(); ++i)
            storage_->create(waiting[i].slotList({currentSlots[i].wallpaper(waiting[i].segment()).original(std::nullopt)}), true);
    } else {
        for (const auto& wallpaper : playing)
            release(wallpaper);
        // `front()` needs a list that is not empty. There is at least one picture by the check at
        // the top, and those that were playing have just been released, so even a single picture
        // is found here again.
        const Wallpaper first = waitingImages().front();
        std::vector<Slot> assigned;
        // One picture takes all the screens, so its slots are gathered first and stored in one
        // write; a write per screen would replace the list each time.
        for (const auto& slot : currentSlots)
            assigned.push_back(slot.wallpaper(first.segment()).original(std::nullopt));
        storage_->create(first.slotList(std::move(assigned)), true);
    }

    loadIfNeed();
    updateChanges();
    updateDesktop();
}

// Switches between playing and paused without losing the time left: pausing with 30 seconds to go
// stores 30, and playing again sets the fire date 30 seconds ahead. With no pictures it does
// nothing, where `handleNextSetOfImages()` throws.
void QueueWorker::handleTogglePlayerStatus(const QVariantMap& meta)
{
    if (storage_->count<Wallpaper>() < 1)
        return;
    const Date now = now_();
    const PlayerStatus status = playerStatusSetting();
    const auto source = TrackerService::Source::fromMeta(meta);
    const auto trackPlay = [&](bool value) {
        if (!source)
            return;
        for (const auto& wallpaper : playingImages())
            track(TrackerService::Play{*source, wallpaper.package().id(), wallpaper.id(), value});
    };
    if (const auto* paused = status.as<PlayerStatus::Paused>()) {
        trackPlay(true);
        writePlayerStatus(PlayerStatus::playing(now.addingSeconds(paused->remaining)));
    } else if (const auto* playing = status.as<PlayerStatus::Playing>()) {
        trackPlay(false);
        writePlayerStatus(PlayerStatus::paused(playing->fireDate.timeIntervalSince(now)));
    } else if (const auto* suspended = status.as<PlayerStatus::Suspended>()) {
        // Queued before a sleep: flip what the wake will restore, keeping the time left.
        if (suspended->state == PlayerStatus::State::wasPlaying)
            writePlayerStatus(PlayerStatus::suspended(PlayerStatus::State::wasPaused, suspended->remaining));
        else if (suspended->state == PlayerStatus::State::wasPaused)
            writePlayerStatus(PlayerStatus::suspended(PlayerStatus::State::wasPlaying, suspended->remaining));
    }
}

// Only waiting pictures are put in a new order; those on screens keep their dates.
void QueueWorker::handleUpdatePlayerMode(const PlayerMode& mode)
{
    // More than a shortcut: a second switch to shuffled would copy the shuffled dates over the
    // cached ones, and the original order could not be restored.
    if (playerModeSetting() == mode)
        return;
    auto waiting = waitingImages();
    // Brings back the dates that were cached when shuffling was turned on.
    if (mode == PlayerMode::Case::ordered) {
        for (const auto& wallpaper : waiting)
            storage_->create(wallpaper.orderDateInUse(wallpaper.orderDateCache()), true);
    } else {
        // The old date goes to the cache before it is replaced. The new dates are taken one after
        // another in shuffled order, which is how the order is kept in the store.
        shuffle(waiting);
        for (const auto& wallpaper : waiting)
            storage_->create(wallpaper.orderDateCache(wallpaper.orderDateInUse()).orderDateInUse(Date::now()), true);
    }
    writePlayerMode(mode);
    updateChanges();
}

// Called after pictures are added. The cached dates are left alone, unlike in
// `handleUpdatePlayerMode()`, so a return to ordered still finds them.
void QueueWorker::shuffleIfNeed()
{
    if (!(playerModeSetting() == PlayerMode::Case::shuffled))
        return;
    auto waiting = waitingImages();
    shuffle(waiting);
    for (const auto& wallpaper : waiting)
        storage_->create(wallpaper.orderDateInUse(Date::now()), true);
}

// A Fisher-Yates shuffle in place. `uniform_` has to give a number from 0 up to but not including
// its argument. For three pictures the offsets are drawn from 0 to 2, then 0 to 1; the loop ends
// with one left, so `count - i` cannot wrap below zero.
void QueueWorker::shuffle(std::vector<Wallpaper>& wallpapers)
{
    const auto count = static_cast<std::uint32_t>(wallpapers.size());
    if (count < 2)
        return;
    for (std::uint32_t i = 0; count - i >= 2; ++i) {
        const std::uint32_t d = uniform_(count - i);
        if (d != 0)
            std::swap(wallpapers[i], wallpapers[i + d]);
    }
}

void QueueWorker::handleUpdateRotateMode(const RotateMode& mode)
{
    const RotateMode current = rotateModeSetting();
    if (current == mode)
        return;
    // A forced mode follows from the number of pictures and screens, so it is given up only in
    // `updateRotateModeIfNeed()`.
    if (current.value() == RotateMode::Case::forced)
        throw QueueWorkerError(QueueWorkerError::Case::tryManuallyUpdateForcedValue);
    writeRotateMode(mode);
    calculateTotalDuration();
}

// Forces the mode while there are fewer pictures than screens, and wraps the user's choice so that
// it can return. On two screens with one picture, `fewAtTime` becomes forced; a second picture
// changes nothing, since equal numbers keep whatever is set; a third brings `fewAtTime` back. The
// result holds the mode before and after, equal if nothing changed.
QueueWorker::ModeChange QueueWorker::updateRotateModeIfNeed(qsizetype dspCount, std::int64_t imgCount)
{
    const RotateMode current = rotateModeSetting();
    if (current.value() != RotateMode::Case::forced) {
        if (imgCount < dspCount) {
            const RotateMode forced = RotateMode::forced(current);
            writeRotateMode(forced);
            return {current, forced};
        }
        return {current, current};
    }
    if (dspCount < imgCount) {
        writeRotateMode(current.plain());
        return {current, current.plain()};
    }
    return {current, current};
}

void QueueWorker::handleUpdateRotateInterval(double seconds)
{
    writeRotateInterval(seconds);
    // Read back from the setting, so the countdown uses the value that `rotateIntervalSetting()`
    // reports.
    const double interval = rotateIntervalSetting();
    const PlayerStatus status = playerStatusSetting();
    if (status.as<PlayerStatus::Paused>())
        writePlayerStatus(PlayerStatus::paused(interval));
    else if (const auto* suspended = status.as<PlayerStatus::Suspended>())
        writePlayerStatus(PlayerStatus::suspended(suspended->state, interval));
    else
        writePlayerStatus(PlayerStatus::playing(now_().addingSeconds(interval)));
    calculateTotalDuration();
}

// Depends on the interval, the rotate mode, the screens and the number of pictures, so a change in
// any of them calls for a new run.
void QueueWorker::calculateTotalDuration()
{
    const double interval = rotateIntervalSetting();
    const auto screenCount = std::int64_t(screens().size());
    const std::int64_t n = storage_->count<Wallpaper>();
    double total = 0;
    // With no screens the total stays 0, which also keeps the division below from dividing by
    // zero.
    if (screenCount > 0) {
        switch (rotateModeSetting().value()) {
        case RotateMode::Case::same:
        case RotateMode::Case::forced: total = interval * double(n); break;
        case RotateMode::Case::oneAtTime: total = interval * double(n * screenCount); break;
        // Whole sets only: five pictures on two screens make two sets, so at 60 seconds the total
        // is 120.
        case RotateMode::Case::fewAtTime: total = interval * double(n / screenCount); break;
        }
    }
    emitLater([this, total] { totalDurationSubject_.onNext(total); });
}

// Gives the current picture a full interval and leaves the rotation paused, even if it was
// playing. During a suspension the state to wake to becomes paused, except that a stopped one
// stays stopped.
void QueueWorker::restartTiming()
{
    const double interval = rotateIntervalSetting();
    const PlayerStatus status = playerStatusSetting();
    if (const auto* suspended = status.as<PlayerStatus::Suspended>()) {
        const auto state = suspended->state == PlayerStatus::State::wasStopped ? PlayerStatus::State::wasStopped
                                                                                : PlayerStatus::State::wasPaused;
        writePlayerStatus(PlayerStatus::suspended(state, interval));
    } else {
        writePlayerStatus(PlayerStatus::paused(interval));
    }
}

void QueueWorker::updateChanges()
{
    // The lists are read now and only sent later, so callers must have finished their writes to
    // the store before this call.
    RollChanges changes{sortedSlots(), waitingImages()};
    emitLater([this, changes = std::move(changes)] { changesSubject_.onNext(changes); });
}

void QueueWorker::updateDesktop()
{
    QList<DesktopEntry> entries;
    for (const auto& slot : sortedSlots())
        entries.append(DesktopEntry{slot.original(), slot.id(), slot.isMain()});
    emitLater([this, entries = std::move(entries)] { desktopsSubject_.onNext(entries); });
}

} // namespace velora
