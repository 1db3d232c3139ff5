/*
 * Puts the player's current picture on each screen's desktop, with a fade where overlay windows
 * are available and a plain set otherwise. A picture from the player is recorded per screen on the
 * main thread, the old and new pictures are decoded on a serial queue, and an overlay then fades
 * while the desktop's own picture is swapped beneath it. Workspace changes take the same path to
 * put the recorded picture back. Steps under way ask a predicate whether their picture is still
 * wanted. State shared between threads sits behind one mutex, while fades belong to the main
 * thread.
 */
#include "player/DesktopPushService.h"

#include "Cachory/CachoryProtocol.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "desktop/AspectFill.h"
#include "desktop/DesktopBackend.h"
#include "desktop/DesktopBackendChoice.h"
#include "desktop/Screen.h"
#include "desktop/ScreenChanges.h"
#include "dispatch/MainQueue.h"
#include "foundation/Date.h"
#include "foundation/Milestone.h"
#include "player/DesktopImageWindow.h"
#include "player/DesktopOverlay.h"
#include "player/FullScreenController.h"
#include "player/QueuePlayerProtocol.h"
#include "rx/SerialDisposable.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <mutex>
#include <variant>

namespace velora {

using namespace std::chrono_literals;
using desktop::Monitor;

// The url names the picture at fault: decompress passes the source for emptySource and the picture
// to be set for the other kinds.
DesktopPushService::DesktopError::DesktopError(Kind kind, QUrl url)
    : Error(QStringLiteral("Desktop picture %1: %2")
                .arg(kind == Kind::emptySource   ? QStringLiteral("empty source")
                     : kind == Kind::emptyResult ? QStringLiteral("empty result")
                                                 : QStringLiteral("should not continue"),
                     url.toString())),
      kind_(kind), url_(std::move(url))
{
}

namespace {

// Has to stay well below fadeDuration, since the desktop's own picture must change while the
// overlay still covers it: with 0.2 s against 2 s, the set comes after a tenth of the fade.
constexpr auto setDelay = 200ms;
constexpr animation::Seconds fadeDuration{2.0};
// How long before the player's tick the pictures of the coming change are decoded.
constexpr double decodeLead = 3.0;

using ShouldContinue = std::function<bool()>;

// A set the decode queue makes ready while the window shows; the set takes it when due, or
// does without it when it is late, and then nothing offered later is used.
class PreparedSet {
public:
    void offer(desktop::DesktopBackend::Prepared prepared)
    {
        const std::lock_guard lock(mutex_);
        // An offer made 150 ms into the set delay is kept for the take at 200 ms; one made at 260
        // ms finds taken_ true and is dropped.
        if (!taken_)
            prepared_ = std::move(prepared);
    }
    desktop::DesktopBackend::Prepared take()
    {
        const std::lock_guard lock(mutex_);
        // Marked even when nothing has been offered, which is what shuts out a late offer. The
        // empty result tells setNow to go directly through the backend.
        taken_ = true;
        // The returned object is built before the lock guard is destroyed, so the move out of
        // prepared_ still happens under the lock.
        return std::move(prepared_);
    }

private:
    std::mutex mutex_;
    bool taken_ = false;
    desktop::DesktopBackend::Prepared prepared_;
};

// The two ends of a fade, both already at the monitor's size. Neither is null, because decompress
// returns an error in place of a pair with an unreadable picture.
struct Decoded {
    QImage source;
    QImage result;
};
using DecodeResult = std::variant<Decoded, DesktopPushService::DesktopError>;

// The picture filled into the monitor's pixels, so that a frame of the fade is one blend.
QImage decodeFile(const QUrl& url, const QSize& size)
{
    QImage image = QImageReader(url.toLocalFile()).read();
    // A null image goes back unscaled, and callers recognise a missing or broken file by isNull.
    return image.isNull() ? image : desktop::aspectFilled(image, size);
}

QString aheadKey(const QUrl& url, const QSize& size)
{
    return QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(url.toString());
}

} // namespace

// Queued work and subscriptions hold this object weakly and lock the pointer for their run, so
// waiting work does not prolong its life and it cannot vanish halfway through a step.
class DesktopPushService::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(std::shared_ptr<QueuePlayerProtocol> queuePlayer, std::shared_ptr<CachoryProtocol> cachory,
         std::shared_ptr<Preferences> preferences, Desktop desktop)
        : preferences_(std::move(preferences)), queuePlayer_(std::move(queuePlayer)), cachory_(std::move(cachory)),
          desktop_(std::move(desktop)),
          decompressQueue_(rx::Schedulers::serial("com.oxlune.Velora.desktop-push", dispatch::Qos::UserInitiated))
    {
    }

    ~Impl() { aheadTimer_.dispose(); }

    // Kept out of the constructor because weak_from_this gives an empty pointer until a shared_ptr
    // owns the object, and the subscriptions capture that pointer. To be called once, as a second
    // call would subscribe everything twice.
    void start()
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        // Screens are read on the main thread only.
        queuePlayer_->desktops()
            .observeOn(rx::Schedulers::main())
            .subscribe([weak](const QList<DesktopEntry>& entries) {
                if (auto self = weak.lock())
                    self->desktopsArrived(entries);
            })
            .disposed(disposeBag_);
        queuePlayer_->changes()
            .subscribe([weak](const RollChanges& changes) {
                if (auto self = weak.lock())
                    self->nextPicturesChanged(changes);
            })
            .disposed(disposeBag_);
        queuePlayer_->playerStatus()
            .subscribe([weak](const PlayerStatus& status) {
                if (auto self = weak.lock())
                    self->statusChanged(status);
            })
            .disposed(disposeBag_);
        // The preference decides which event leads to a re-apply: a workspace change when all
        // desktops are supported, otherwise leaving full screen. flatMapLatest drops the former
        // source when the preference changes, so the two are not listened to together.
        preferences_->reactive()
            ->supportAllDesktops()
            .asObservable()
            .flatMapLatest([weak](bool allDesktops) {
                auto self = weak.lock();
                if (!self)
                    return rx::Observable<rx::Unit>::never();
                if (allDesktops)
                    return self->desktop_.backend->workspaceChanges();
                return self->fullScreenController_.applicationDidExitFullScreen().map(
                    [](const Notification&) { return rx::Unit(); });
            })
            .observeOn(rx::Schedulers::main())
            .subscribe([weak](rx::Unit) {
                if (auto self = weak.lock())
                    self->handleIfNeedWorkspaceUpdate();
            })
            .disposed(disposeBag_);
        desktop_.monitorChanges
            .subscribe([weak](rx::Unit) {
                if (auto self = weak.lock())
                    self->monitorsChanged();
            })
            .disposed(disposeBag_);
    }

private:
    // A fade under way over `monitor`, as the monitor was when its pictures were decoded. Once the
    // set is made, the desktop shows the picture the fade ends on.
    struct Fade {
        Monitor monitor;
        std::shared_ptr<DesktopOverlay> overlay;
        // True once the delayed set has been made or given up. Until then, ending the fade would
        // uncover the desktop's old picture, so endOnSet notes the wish and the set step finishes
        // the fade.
        bool set = false;
        bool endOnSet = false;
    };

    // Key and geometry both have to match, so a monitor that was unplugged, moved or resized
    // counts as gone: one that goes from 1920 by 1080 to 2560 by 1440 keeps its key but fails the
    // test.
    static bool isShown(const Monitor& monitor, const QList<Monitor>& monitors)
    {
        return std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& now) {
            return now.key == monitor.key && now.geometry == monitor.geometry;
        });
    }

    // A fade drawn for a monitor that has moved or changed size ends, at once or once its set is
    // made, so the desktop's picture fitted to the monitor shows instead of a stale one.
    void monitorsChanged()
    {
        const QList<Monitor> now = desktop_.monitors();
        // Walks a copy, because finishFade runs the fade's completion before it returns, and the
        // list must not change under the loop. The copy also keeps each fade alive meanwhile.
        for (const std::shared_ptr<Fade>& fade : QList(fades_))
            if (!isShown(fade->monitor, now))
                endFade(*fade);
    }

    static void endFade(Fade& fade)
    {
        if (fade.set)
            fade.overlay->finishFade();
        else
            fade.endOnSet = true;
    }

    void desktopsArrived(const QList<DesktopEntry>& entries)
    {
        const QList<Monitor> monitors = desktop_.monitors();
        {
            const std::lock_guard lock(lock_);
            // Stored even when empty. decodeAhead runs off the main thread and reads this copy
            // instead of asking for the screens itself.
            knownMonitors_ = monitors;
        }
        if (monitors.isEmpty())
            return;
        for (const DesktopEntry& entry : entries) {
            const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                              [&](const Monitor& m) { return m.key == entry.screen; });
            // An entry for a screen that is not connected, or one without a picture, is skipped,
            // and whatever is recorded for that screen stays.
            if (monitor != monitors.end() && entry.url)
                handleIfNeedQueueUpdate(*entry.url, *monitor);
        }
    }

    // The pictures the next tick puts on the screens: in every rotate mode the first waiting
    // picture goes to the first screen, and the following ones, where there are enough, to the next.
    void nextPicturesChanged(const RollChanges& changes)
    {
        QStringList ids;
        for (const Wallpaper& wallpaper : changes.waiting)
            ids.append(wallpaper.image().id());
        const std::lock_guard lock(lock_);
        nextImageIds_ = ids;
    }

    void statusChanged(const PlayerStatus& status)
    {
        const auto* playing = status.as<PlayerStatus::Playing>();
        if (!playing) {
            // Replacing the disposable cancels a decode still waiting for its time. The pictures
            // already decoded go too, as they would hold memory for a change that is no longer
            // scheduled.
            aheadTimer_.setDisposable(rx::Disposable());
            const std::lock_guard lock(lock_);
            ahead_.clear();
            return;
        }
        // A tick 10 s away gives a delay of 7 s. A tick 2 s away gives -1, which is raised to 0,
        // so decoding starts right away.
        const double seconds = std::max(0.0, playing->fireDate.timeIntervalSince(Date::now()) - decodeLead);
        aheadTimer_.setDisposable(decompressQueue_->scheduleAfter(
            std::chrono::duration_cast<rx::Duration>(std::chrono::duration<double>(seconds)),
            [weak = weak_from_this()] {
                if (auto self = weak.lock())
                    self->decodeAhead();
            }));
    }

    // On the decode queue: what each screen shows now and what it is likely to show next.
    void decodeAhead()
    {
        QList<Monitor> monitors;
        QStringList ids;
        QHash<QString, QUrl> actual;
        {
            // Copies what the loop needs, so that the main thread does not wait for the lock while
            // pictures are being decoded.
            const std::lock_guard lock(lock_);
            monitors = knownMonitors_;
            ids = nextImageIds_;
            actual = actualUrls_;
        }
        // Drops the lookups of the previous round that have not answered yet, so a late answer
        // does not add a picture for an older change.
        aheadBag_ = rx::DisposeBag();
        for (qsizetype i = 0; i < monitors.size(); ++i) {
            const QSize size = monitors[i].geometry.size();
            if (actual.contains(monitors[i].key))
                keepAhead(actual.value(monitors[i].key), size);
            if (ids.isEmpty() || !cachory_)
                continue;
            // With waiting ids a and b and three monitors, the picks are a, b and a. A wrong guess
            // costs only the decoding, since decode reads the file when no stored picture matches.
            const QString id = i < ids.size() ? ids[i] : ids.first();
            cachory_->url(id, PictureType::original)
                .subscribe([weak = weak_from_this(), size](const std::optional<QUrl>& file) {
                    auto self = weak.lock();
                    // The answer may come on another thread, so the work is queued again to keep
                    // keepAhead on the decode queue.
                    if (self && file)
                        self->decompressQueue_->schedule([weak, file = *file, size] {
                            if (auto self = weak.lock())
                                self->keepAhead(file, size);
                        });
                })
                .disposed(aheadBag_);
        }
    }

    void keepAhead(const QUrl& url, const QSize& size)
    {
        const QString key = aheadKey(url, size);
        {
            const std::lock_guard lock(lock_);
            // The lock is released between this check and the insert below so that decoding does
            // not hold it. No picture is decoded twice in that gap, because keepAhead runs only on
            // the serial decode queue.
            if (ahead_.contains(key))
                return;
        }
        const QImage image = decodeFile(url, size);
        if (image.isNull())
            return;
        const std::lock_guard lock(lock_);
        ahead_.insert(key, image);
    }

    // A picture decoded ahead, else decoded now.
    QImage decode(const QUrl& url, const QSize& size)
    {
        {
            const std::lock_guard lock(lock_);
            const auto found = ahead_.constFind(aheadKey(url, size));
            if (found != ahead_.constEnd())
                return *found;
        }
        return decodeFile(url, size);
    }

    // Nothing decoded stays once its change is over.
    void dropAhead(const QList<QUrl>& urls, const QSize& size)
    {
        const std::lock_guard lock(lock_);
        for (const QUrl& url : urls)
            ahead_.remove(aheadKey(url, size));
    }

    // Builds the test that the slow steps repeat: true while the picture is still the one recorded
    // for the screen. With blockedByReapply it also fails while a re-apply runs; a re-apply itself
    // passes false, since its own key is in reapplying_ and it would cancel itself. The predicate
    // takes lock_, so it must not be called with that lock held.
    ShouldContinue stillCurrent(const QString& key, const QUrl& picture, bool blockedByReapply)
    {
        return [weak = weak_from_this(), key, picture, blockedByReapply] {
            auto self = weak.lock();
            if (!self)
                return false;
            const std::lock_guard lock(self->lock_);
            return self->actualUrls_.value(key) == picture && !(blockedByReapply && self->reapplying_.contains(key));
        };
    }

    void handleIfNeedQueueUpdate(const QUrl& picture, const Monitor& monitor)
    {
        const QString key = monitor.key;
        const std::optional<QUrl> desktop = desktopImageUrl(monitor);
        std::optional<QUrl> previous;
        {
            const std::lock_guard lock(lock_);
            if (actualUrls_.contains(key))
                previous = actualUrls_.value(key);
            // Recorded before any decoding or setting, so that stillCurrent predicates made for a
            // different, older picture on this screen fail from here on.
            actualUrls_.insert(key, picture);
            // The running re-apply would abandon this change; it runs again for it when it ends.
            if (reapplying_.contains(key)) {
                pendingAfterReapply_.insert(key);
                return;
            }
        }
        // The recorded picture outranks the desktop's file because a requested one may not have
        // reached the desktop yet. With B recorded and A still showing, a repeated request for B
        // stops at the comparison below instead of starting a second fade.
        const std::optional<QUrl> old = previous ? previous : desktop;
        if (!old) {
            callSystemDesktopSet(monitor, picture, [] { return true; });
            return;
        }
        if (*old == picture)
            return;
        const ShouldContinue shouldContinue = stillCurrent(key, picture, true);
        if (!desktop_.overlays) {
            callSystemDesktopSet(monitor, picture, shouldContinue);
            return;
        }
        // The fade starts from what the desktop really shows, which can differ from the recorded
        // picture; otherwise the overlay would appear with a visible jump.
        const QUrl source = desktop ? *desktop : *old;
        decompress(source, picture, monitor.geometry.size(), shouldContinue,
                   [weak = weak_from_this(), monitor, picture, previous, shouldContinue](const DecodeResult& result) {
                       auto self = weak.lock();
                       if (!self)
                           return;
                       if (const auto* decoded = std::get_if<Decoded>(&result)) {
                           self->changeDesktopAnimated(monitor, decoded->source, decoded->result, picture,
                                                       shouldContinue, [](bool) {});
                           return;
                       }
                       switch (std::get<DesktopError>(result).kind()) {
                       case DesktopError::Kind::emptySource:
                           self->callSystemDesktopSet(monitor, picture, [] { return true; });
                           break;
                       case DesktopError::Kind::emptyResult:
                           // Forget the broken picture, so that the same one, repaired, is set.
                           self->restore(monitor.key, picture, previous);
                           break;
                       case DesktopError::Kind::shouldNotContinue:
                           break;
                       }
                   });
    }

    // Acts only while the given picture is still the recorded one, so a newer request is not
    // overwritten. With no previous picture the entry is removed, and the next arrival takes the
    // desktop's own file as the old picture.
    void restore(const QString& key, const QUrl& picture, const std::optional<QUrl>& previous)
    {
        const std::lock_guard lock(lock_);
        if (actualUrls_.value(key) != picture)
            return;
        if (previous)
            actualUrls_.insert(key, *previous);
        else
            actualUrls_.remove(key);
    }

    void handleIfNeedWorkspaceUpdate()
    {
        for (const Monitor& monitor : desktop_.monitors())
            reapply(monitor);
    }

    void reapply(const Monitor& monitor)
    {
        const QString key = monitor.key;
        QUrl actual;
        {
            const std::lock_guard lock(lock_);
            if (!actualUrls_.contains(key))
                return;
            actual = actualUrls_.value(key);
            // One re-apply runs per screen at a time. Requests during it collapse into one entry
            // of the set, so three workspace changes during a fade lead to a single further run.
            if (reapplying_.contains(key)) {
                pendingAfterReapply_.insert(key);
                return;
            }
        }
        const std::optional<QUrl> desktop = desktopImageUrl(monitor);
        const ShouldContinue shouldContinue = stillCurrent(key, actual, false);
        if (!desktop || !desktop_.overlays) {
            // An empty optional compares unequal to a url, so a desktop whose picture is unknown
            // gets the recorded one set too.
            if (desktop != actual)
                callSystemDesktopSet(monitor, actual, shouldContinue);
            return;
        }
        if (*desktop == actual)
            return;
        {
            // Once the key is in, the end of the run has to call reapplyEnded. A key left behind
            // would turn later updates for this screen into pending ones that nothing picks up.
            const std::lock_guard lock(lock_);
            reapplying_.insert(key);
        }
        decompress(*desktop, actual, monitor.geometry.size(), shouldContinue,
                   [weak = weak_from_this(), monitor, actual, shouldContinue](const DecodeResult& result) {
                       auto self = weak.lock();
                       if (!self)
                           return;
                       if (const auto* decoded = std::get_if<Decoded>(&result)) {
                           self->changeDesktopAnimated(monitor, decoded->source, decoded->result, actual, shouldContinue,
                                                       [weak, monitor](bool) {
                                                           if (auto self = weak.lock())
                                                               self->reapplyEnded(monitor);
                                                       });
                           return;
                       }
                       // An unreadable source rules out the fade but not the set, so the recorded
                       // picture still goes on the desktop, just without a transition.
                       if (std::get<DesktopError>(result).kind() == DesktopError::Kind::emptySource)
                           self->callSystemDesktopSet(monitor, actual, shouldContinue);
                       self->reapplyEnded(monitor);
                   });
    }

    void reapplyEnded(const Monitor& monitor)
    {
        bool again = false;
        {
            const std::lock_guard lock(lock_);
            reapplying_.remove(monitor.key);
            // QSet's remove tells whether the key was there, so reading and clearing the request
            // is one step under the lock. The further run compares the desktop with the picture
            // recorded by then and stops if they agree.
            again = pendingAfterReapply_.remove(monitor.key);
        }
        if (again)
            rx::Schedulers::main()->schedule([weak = weak_from_this(), monitor] {
                if (auto self = weak.lock())
                    self->reapply(monitor);
            });
    }

    std::optional<QUrl> desktopImageUrl(const Monitor& monitor) const
    {
        // A file that cannot be read counts as no picture, since a fade could not start from it.
        const std::optional<QString> file = desktop_.backend->currentPicture(monitor);
        if (!file || !QFileInfo(*file).isReadable())
            return std::nullopt;
        return QUrl::fromLocalFile(*file);
    }

    // Runs the completion on the decode queue, not on the caller's thread. The predicate is asked
    // before each decode and after the last, so a change overtaken midway costs at most the
    // picture being decoded at that moment.
    void decompress(const QUrl& sourceUrl, const QUrl& resultUrl, const QSize& size, ShouldContinue shouldContinue,
                    std::function<void(const DecodeResult&)> completion)
    {
        decompressQueue_->schedule([=, weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self)
                return;
            completion([&]() -> DecodeResult {
                if (!shouldContinue())
                    return DesktopError(DesktopError::Kind::shouldNotContinue, resultUrl);
                QImage source = self->decode(sourceUrl, size);
                if (source.isNull())
                    return DesktopError(DesktopError::Kind::emptySource, sourceUrl);
                if (!shouldContinue())
                    return DesktopError(DesktopError::Kind::shouldNotContinue, resultUrl);
                QImage result = self->decode(resultUrl, size);
                if (result.isNull())
                    return DesktopError(DesktopError::Kind::emptyResult, resultUrl);
                if (!shouldContinue())
                    return DesktopError(DesktopError::Kind::shouldNotContinue, resultUrl);
                return Decoded{std::move(source), std::move(result)};
            }());
            self->dropAhead({sourceUrl, resultUrl}, size);
        });
    }

    // Called on the decode queue, which makes the set ready while the window shows, so that the
    // set itself is quick.
    void changeDesktopAnimated(const Monitor& monitor, const QImage& from, const QImage& to, const QUrl& picture,
                               ShouldContinue shouldContinue, std::function<void(bool skipped)> completion)
    {
        // Shared by two threads: the main thread takes from it in setNow, while the decode queue
        // offers to it at the end of this method.
        auto prepared = std::make_shared<PreparedSet>();
        rx::Schedulers::main()->schedule([weak = weak_from_this(), monitor, from, to, picture, shouldContinue,
                                          completion, prepared] {
            auto self = weak.lock();
            if (!self)
                return;
            auto fade = std::make_shared<Fade>();
            fade->monitor = monitor;
            fade->overlay = self->desktop_.overlays(from, monitor);
            // The window goes up with the old picture before the set is scheduled, so the swap
            // beneath it is hidden. Counted from here, the desktop is set at about 200 ms and the
            // window closes at about 2 s.
            fade->overlay->orderFront();
            self->callSystemDesktopSet(monitor, picture, shouldContinue, prepared, [fade] {
                fade->set = true;
                if (fade->endOnSet)
                    fade->overlay->finishFade();
            });
            // The set scheduled above asks the same predicate again when it is due. The completion
            // runs on this path as well, because a re-apply relies on it to clear its mark.
            if (!shouldContinue()) {
                fade->overlay->close();
                completion(true);
                return;
            }
            // This list keeps the fade alive while it runs, as the overlay's completion holds it
            // only weakly. A strong pointer there would close a cycle from fade to overlay to
            // completion and back.
            self->fades_.append(fade);
            // The monitors changed while the pictures were decoded.
            if (!isShown(monitor, self->desktop_.monitors()))
                fade->endOnSet = true;
            const animation::TimingFunction timing(0.25, 1.0, 0.0, 1.0);
            fade->overlay->fade(to, fadeDuration, timing, [weak, kept = std::weak_ptr<Fade>(fade), completion] {
                // None where the fade ends as the service drops it.
                const auto fade = kept.lock();
                if (!fade)
                    return;
                fade->overlay->close();
                completion(false);
                // Dropped from a later turn: the fade's own completion is still on the stack.
                rx::Schedulers::mainAsync()->schedule([weak, raw = fade.get()] {
                    // The raw pointer is compared and not dereferenced. The list holds the fade
                    // until this removal, so its address cannot meanwhile belong to another one.
                    if (auto self = weak.lock())
                        self->fades_.removeIf([raw](const auto& kept) { return kept.get() == raw; });
                });
            });
        });
        if (shouldContinue())
            prepared->offer(desktop_.backend->preparePicture(monitor, picture.toLocalFile(), &to));
    }

    // Sets the picture 0.2 seconds from now unless overtaken by then, and records a set the
    // desktop confirmed; a refused one is forgotten, so that the next request tries again.
    // Without a set made ready by a fade, the decode queue prepares one meanwhile. `settled`
    // runs once the set is made or given up.
    void callSystemDesktopSet(const Monitor& monitor, const QUrl& picture, ShouldContinue shouldContinue,
                              std::shared_ptr<PreparedSet> prepared = nullptr, std::function<void()> settled = {})
    {
        milestone("set-delay");
        if (!prepared) {
            prepared = std::make_shared<PreparedSet>();
            decompressQueue_->schedule([weak = weak_from_this(), monitor, picture, shouldContinue, prepared] {
                auto self = weak.lock();
                if (self && shouldContinue())
                    prepared->offer(self->desktop_.backend->preparePicture(monitor, picture.toLocalFile(), nullptr));
            });
        }
        // The predicate is asked when the delay is over. If B is requested and C follows 100 ms
        // later, a stillCurrent predicate fails for B at 200 ms, and only C is set, at about 300
        // ms.
        rx::Schedulers::main()->scheduleAfter(setDelay, [weak = weak_from_this(), monitor, picture, shouldContinue,
                                                         prepared, settled] {
            auto self = weak.lock();
            if (!self)
                return;
            if (shouldContinue())
                self->setNow(monitor, picture, prepared);
            if (settled)
                settled();
        });
    }

    void setNow(const Monitor& monitor, const QUrl& picture, const std::shared_ptr<PreparedSet>& prepared)
    {
        const QString file = picture.toLocalFile();
        // An empty Prepared means that nothing was ready in time, and the backend then does the
        // whole set here on the main thread.
        const auto ready = prepared ? prepared->take() : desktop::DesktopBackend::Prepared();
        const bool set = ready ? ready() : desktop_.backend->setPicture(monitor, file, nullptr);
        if (!set) {
            restore(monitor.key, picture, std::nullopt);
            return;
        }
        milestone("set");
        setDesktopPictureWithDisplay(monitor, file);
        preferences_->setLastWallpaperChangeDate(Date::now());
    }

    // A desktop that keeps a picture per workspace sees the file anew; a failed touch changes nothing.
    void setDesktopPictureWithDisplay(const Monitor& monitor, const QString& file)
    {
        QFile touched(file);
        // ExistingOnly keeps the open from creating an empty file where the picture has been
        // deleted, and ReadWrite leaves the contents as they are.
        if (touched.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            touched.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        desktop_.backend->setOnAllWorkspaces(monitor, file);
    }

    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<QueuePlayerProtocol> queuePlayer_;
    std::shared_ptr<CachoryProtocol> cachory_;
    Desktop desktop_;
    FullScreenController fullScreenController_;
    rx::SchedulerPtr decompressQueue_;
    // Guards actualUrls_, reapplying_, pendingAfterReapply_, knownMonitors_, nextImageIds_ and
    // ahead_. It is not recursive, and it is released before pictures are decoded and before the
    // backend is called.
    std::mutex lock_;
    // By monitor key, the picture each screen is meant to show. It runs ahead of the desktop while
    // a change is being decoded or waits out the set delay.
    QHash<QString, QUrl> actualUrls_;
    // Per screen: a workspace re-apply is decoding or fading, and an update came meanwhile.
    QSet<QString> reapplying_;
    QSet<QString> pendingAfterReapply_;
    QList<std::shared_ptr<Fade>> fades_; // main thread
    // Decoding ahead of the player's tick: the screens last seen, the waiting pictures' image
    // ids, and the pictures decoded for the coming change, by file and size.
    QList<Monitor> knownMonitors_;
    QStringList nextImageIds_;
    QHash<QString, QImage> ahead_;
    rx::SerialDisposable aheadTimer_;
    rx::DisposeBag aheadBag_;
    // Declared last and so destroyed first: the subscriptions end before the members their
    // callbacks use.
    rx::DisposeBag disposeBag_;
};

DesktopPushService::Desktop DesktopPushService::systemDesktop()
{
    Desktop desktop;
    desktop.backend = desktop::makeDesktopBackend();
    desktop.monitors = &desktop::monitors;
    desktop.monitorChanges = desktop::monitorChanges();
    // Where overlays are not allowed the function stays empty, which the service reads as a sign
    // to set pictures without a fade.
    if (desktop::overlaysAllowed())
        desktop.overlays = [](const QImage& image, const Monitor& monitor) -> std::unique_ptr<DesktopOverlay> {
            std::optional<desktop::Screen> screen;
            // When no screen carries the monitor's key any more, the optional stays empty and the
            // window is made with zero size.
            for (const desktop::Screen& candidate : desktop::Screen::screens())
                if (candidate.displayNumber() == monitor.key)
                    screen = candidate;
            return std::make_unique<DesktopImageWindow>(image, screen);
        };
    return desktop;
}

DesktopPushService::DesktopPushService(std::shared_ptr<QueuePlayerProtocol> queuePlayer,
                                       std::shared_ptr<CachoryProtocol> cachory, std::shared_ptr<Preferences> preferences,
                                       Desktop desktop)
    // The last holder may be a decode or player thread; the overlay windows and the decode queue
    // must end on the main thread, so the end moves there.
    : impl_(new Impl(std::move(queuePlayer), std::move(cachory), std::move(preferences), std::move(desktop)),
            [](Impl* impl) {
                if (dispatch::MainQueue::isMainThread())
                    delete impl;
                else
                    dispatch::MainQueue::async([impl] { delete impl; });
            })
{
    impl_->start();
}

// Gives up one reference only. A callback that has locked its pointer keeps Impl alive until it
// returns, and the deleter above runs after that.
DesktopPushService::~DesktopPushService() = default;

} // namespace velora
