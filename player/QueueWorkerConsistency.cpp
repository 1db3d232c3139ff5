// Screen consistency: one slot per screen, pictures dealt by the rotate mode.

#include "player/QueueWorker.h"

#include "Model/Package.h"
#include "data/Queries/Queries.h"
#include "player/QueueWorkerError.h"

#include <dtl/dtl.hpp>

#include <QSet>

namespace velora {

namespace {

// Positions, not ids: common and removed index the stored slots, while added indexes the screens.
// For stored A, B and screens B, C that gives common 1, removed 0 and added 1.
struct Diff {
    std::vector<std::size_t> common;
    std::vector<std::size_t> removed;
    std::vector<std::size_t> added;
};

// Longest common subsequence of the slot ids against the screen ids.
Diff diffs(const std::vector<Slot>& dsps, const QList<ScreenSnapshot>& scrs)
{
    std::vector<std::string> from;
    for (const auto& slot : dsps)
        from.push_back(slot.id().toStdString());
    std::vector<std::string> to;
    for (const auto& screen : scrs)
        to.push_back(screen.key().toStdString());
    dtl::Diff<std::string> diff(from, to);
    diff.compose();
    Diff result;
    for (const auto& [element, info] : diff.getSes().getSequence()) {
        switch (info.type) {
        // dtl counts positions from 1, hence the subtraction.
        case dtl::SES_COMMON: result.common.push_back(std::size_t(info.beforeIdx - 1)); break;
        case dtl::SES_DELETE: result.removed.push_back(std::size_t(info.beforeIdx - 1)); break;
        case dtl::SES_ADD: result.added.push_back(std::size_t(info.afterIdx - 1)); break;
        }
    }
    return result;
}

// True for the modes that deal each screen a picture of its own; the branches below deal by
// whether the old and the new mode are of this kind.
bool isSpread(const RotateMode& mode)
{
    return mode == RotateMode::oneAtTime() || mode == RotateMode::fewAtTime();
}

} // namespace

// Compares the stored slots with the connected screens, drops the slots of missing screens and
// deals pictures to new ones as the old and new rotate mode require. True means the changes were
// published here; on false the caller still has to publish them, as handleUpdateScreens does.
bool QueueWorker::achieveConsistency()
{
    const auto currentScreens = screens();
    const std::int64_t n = storage_->count<Wallpaper>();
    const PlayerStatus status = playerStatusSetting();
    const double interval = rotateIntervalSetting();
    const auto [old, current] = updateRotateModeIfNeed(currentScreens.size(), n);
    calculateTotalDuration();

    // An empty Roll leaves nothing to show, so the player pauses with a full interval and slots,
    // wallpapers and packages are all cleared. The code below relies on at least one picture.
    if (n < 1) {
        writePlayerStatus(PlayerStatus::paused(interval));
        storage_->remove<Slot>();
        storage_->remove<Wallpaper>();
        storage_->remove<Package>();
        return false;
    }
    if (currentScreens.isEmpty()) {
        writePlayerStatus(PlayerStatus::paused(interval));
        throw QueueWorkerError(QueueWorkerError::Case::displayNotFound);
    }

    const auto stored = sortedSlots();
    const Diff diff = diffs(stored, currentScreens);
    // Kept slots follow the screens' flags: the main screen may have moved.
    std::vector<Slot> kept;
    bool flagsChanged = false;
    for (const auto index : diff.common) {
        const Slot& slot = stored[index];
        // The search cannot fail: a common index means that the slot's id is among the current
        // screens.
        const auto screen = std::find_if(currentScreens.begin(), currentScreens.end(),
                                         [&](const ScreenSnapshot& s) { return s.key() == slot.id(); });
        if (screen->isMain != slot.isMain() || screen->isBuiltIn != slot.isBuiltIn() || screen->isActive != slot.isActive()) {
            kept.emplace_back(slot.id(), slot.wallpaper(), slot.original(), screen->isMain, screen->isBuiltIn, screen->isActive,
                              slot.createDate(), Date::now());
            flagsChanged = true;
        } else {
            kept.push_back(slot);
        }
    }
    const auto storeFlags = [&] {
        for (const auto& slot : kept) {
            // Read afresh for each slot, because several slots may share one wallpaper: writing
            // back an earlier copy of its list would undo the flags just stored for another slot.
            auto wallpaper = storage_->select<Wallpaper>(slot.wallpaper().id());
            if (!wallpaper)
                continue;
            auto list = wallpaper->slotList();
            for (auto& s : list)
                if (s.id() == slot.id())
                    s = slot;
            storage_->create(wallpaper->slotList(std::move(list)), true);
        }
    };
    // Same mode and same screens: at most flags differ, so nothing is dealt or loaded.
    if (old == current && diff.removed.empty() && diff.added.empty()) {
        if (!flagsChanged)
            return false;
        storeFlags();
        updateChanges();
        updateDesktop();
        return true;
    }

    if (diff.removed.size() == std::size_t(currentScreens.size())) {
        if (status.as<PlayerStatus::Paused>())
            writePlayerStatus(PlayerStatus::paused(interval));
        else if (status.as<PlayerStatus::Playing>())
            writePlayerStatus(PlayerStatus::playing(now_().addingSeconds(interval)));
        else if (const auto* suspended = status.as<PlayerStatus::Suspended>())
            writePlayerStatus(PlayerStatus::suspended(suspended->state, interval));
    }
    for (const auto index : diff.removed)
        storage_->remove(stored[index]);
    // Must come before the dealing: the last branch extends a slot list it reads back from the
    // store, and that list has to carry the new flags already.
    if (flagsChanged)
        storeFlags();

    std::vector<ScreenSnapshot> addedScreens;
    for (const auto index : diff.added)
        addedScreens.push_back(currentScreens[qsizetype(index)]);

    // From a picture per screen to one for all: the first playing picture takes every slot, kept
    // and new, and the other playing ones are released.
    if (isSpread(old) && current.value() == RotateMode::Case::forced) {
        const auto playing = playingImages();
        const Wallpaper w = playing.empty() ? waitingImages().front() : playing.front();
        for (std::size_t i = 1; i < playing.size(); ++i)
            release(playing[i]);
        std::vector<Slot> list;
        for (const auto& slot : kept)
            list.push_back(slot.wallpaper(w.segment()));
        for (const auto& screen : addedScreens)
            list.push_back(screen.slot(w.segment()));
        storage_->create(w.slotList(std::move(list)), true);
    } else if (old.value() == RotateMode::Case::forced && isSpread(current)) {
        // The kept slots go first, and only then are the waiting pictures read, so that every
        // screen is dealt afresh. With 2 screens and 3 waiting pictures, the first two get a slot
        // each and the third goes on waiting.
        for (const auto& slot : kept)
            storage_->remove(slot);
        const auto waiting = waitingImages();
        for (qsizetype i = 0; i < currentScreens.size() && std::size_t(i) < waiting.size(); ++i)
            storage_->create(waiting[std::size_t(i)].slotList({currentScreens[i].slot(waiting[std::size_t(i)].segment())}), true);
    } else if (isSpread(old) && isSpread(current)) {
        // Kept screens hold on to their pictures and only the free ones draw from the waiting
        // list, one each. If it runs out, the remaining screens stay without a slot.
        QSet<QString> keptIds;
        for (const auto& slot : kept)
            keptIds.insert(slot.id());
        std::vector<ScreenSnapshot> free;
        for (const auto& screen : currentScreens)
            if (!keptIds.contains(screen.key()))
                free.push_back(screen);
        const auto waiting = waitingImages();
        for (std::size_t i = 0; i < free.size() && i < waiting.size(); ++i)
            storage_->create(waiting[i].slotList({free[i].slot(waiting[i].segment())}), true);
    } else {
        // Same, or forced. After a picture was set on one screen by hand several may play:
        // kept screens keep theirs, new screens get the main screen's.
        const auto playing = playingImages();
        // The picture of the first kept slot is preferred, then the first playing one, then the
        // first waiting one. New slots are appended to its list, so those already on it survive.
        std::optional<Wallpaper> main;
        if (!kept.empty())
            main = storage_->select<Wallpaper>(kept.front().wallpaper().id());
        if (!main)
            main = playing.empty() ? waitingImages().front() : playing.front();
        auto list = main->slotList();
        for (const auto& screen : addedScreens)
            list.push_back(screen.slot(main->segment()));
        storage_->create(main->slotList(std::move(list)), true);
    }

    // Runs once the slots are stored, since loading starts from the pictures playing now.
    loadIfNeed();
    updateChanges();
    updateDesktop();
    emitLater([this] { wallpaperSetSubject_.onNext(rx::Unit{}); });
    return true;
}

void QueueWorker::handleUpdateScreens()
{
    if (!achieveConsistency())
        updateChanges();
}

} // namespace velora
