/*
 * Repaints a root when its layout no longer matches the record, one refit at a time for each X
 * screen. The main thread compares layout and record in refit() and queues the painting on the
 * thread pool; the worker leaves its result in the shared Finished and posts a call that takes it
 * out and commits it. Requests that arrive meanwhile are merged into again_ and run after that.
 * The painting count in Finished lets the destructor wait for workers, so start() must come before
 * the work is queued and keep() must follow it even when nothing was painted.
 */
#include "desktop/RootRefits.h"

#include "desktop/PixmapUpload.h"
#include "desktop/PreparedPixmap.h"
#include "desktop/ScreenChanges.h"
#include "foundation/Milestone.h"

#include <QCoreApplication>
#include <QImage>
#include <QThreadPool>

#include <algorithm>

#include <X11/Xlib.h>

namespace velora::desktop {

namespace {

// A monitor's key, its area now and the file it shows.
struct Shown {
    QString key;
    QRect geometry;
    QString file;
};

// Off the main thread: the root of `xScreen` made again at its size now, each of `shown` filled
// into it; none unless the root still shows `from`, the pixmap of the record.
std::shared_ptr<PreparedPixmap> prepareRefit(int xScreen, const QList<Shown>& shown, Pixmap from)
{
    auto prepared = std::make_shared<PreparedPixmap>();
    prepared->display = openRootDisplay(xScreen, QString());
    Display* display = prepared->display.get();
    if (!display)
        return nullptr;
    // The record may be out of date: a root that names another pixmap by now is left as it is.
    if (rootPixmap(display, xScreen, "_XROOTPMAP_ID") != from)
        return nullptr;
    const QSize rootSize(DisplayWidth(display, xScreen), DisplayHeight(display, xScreen));
    prepared->refit = true;
    prepared->copiedFrom = from;
    prepared->rootSize = rootSize;
    prepared->area = QRect(QPoint(), rootSize);
    prepared->monitor.xScreen = xScreen;
    prepared->pixmap = XCreatePixmap(display, RootWindow(display, xScreen), rootSize.width(), rootSize.height(),
                                     DefaultDepth(display, xScreen));
    {
        QList<QImage> pictures;
        // A monitor wholly outside the root gets a null image instead of being skipped, so that
        // pictures[i] still belongs to shown[i].
        for (const Shown& each : shown)
            pictures.append(each.geometry.intersects(prepared->area) ? PixmapUpload::load(each.file) : QImage());
        PixmapUpload upload(display, xScreen, prepared->pixmap);
        const auto some = std::find_if(pictures.begin(), pictures.end(), [](const QImage& picture) { return !picture.isNull(); });
        upload.underlay(from, some != pictures.end() ? *some : QImage(), rootSize);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const Shown& each = shown[i];
            if (!pictures[i].isNull())
                upload.paint(pictures[i], each.geometry, each.geometry.intersected(prepared->area));
            // Noted even where the picture did not load, since fits() takes a missing area for a
            // mismatch.
            prepared->areas.insert(each.key, each.geometry);
        }
    }
    // Returns once the server has carried out the painting, so the main thread commits a pixmap
    // that is already drawn.
    XSync(display, False);
    return prepared;
}

} // namespace

// Counted on the main thread before the pool gets the work, so close() also waits for a refit that
// is still queued.
void RootRefits::Finished::start()
{
    const std::lock_guard lock(mutex);
    ++painting;
}

// A null refit is handed in as well: without it the count would not fall and close() would wait
// forever.
bool RootRefits::Finished::keep(int xScreen, std::shared_ptr<PreparedPixmap> refit)
{
    const std::lock_guard lock(mutex);
    // Moved, not copied: a copy left in the worker could close the connection there after the
    // refits went.
    prepared[xScreen] = std::move(refit);
    --painting;
    painted.notify_all();
    return !closed;
}

std::shared_ptr<PreparedPixmap> RootRefits::Finished::take(int xScreen)
{
    const std::lock_guard lock(mutex);
    // Removes the entry, which leaves the caller as its owner; null where the refit failed or
    // close() has emptied the hash.
    return prepared.take(xScreen);
}

void RootRefits::Finished::close()
{
    // Declared before the lock and so destroyed after it: the connections close with the mutex
    // already released.
    QHash<int, std::shared_ptr<PreparedPixmap>> dropped;
    std::unique_lock lock(mutex);
    closed = true;
    if (painting > 0)
        milestone("root-wait");
    // Waiting releases the mutex, which the workers need to get through keep().
    painted.wait(lock, [this] { return painting == 0; });
    dropped.swap(prepared);
}

// Only subscribes. weak_from_this() stays empty until a shared_ptr owns the object, so a refit
// started in here could not find its way back to finished().
RootRefits::RootRefits() : screens_(ScreenChanges::ofDisplay())
{
    if (screens_)
        screens_->changes().subscribe([this](rx::Unit) { refitAll(); }).disposed(bag_);
}

RootRefits::~RootRefits()
{
    done_->close();
}

std::optional<RootRecord> RootRefits::commit(PreparedPixmap& prepared)
{
    return pixmaps_.commit(prepared);
}

void RootRefits::refitAll()
{
    for (int xScreen = 0; screens_ && xScreen < screens_->screenCount(); ++xScreen)
        refit(xScreen, false);
}

void RootRefits::refit(int xScreen, bool force)
{
    if (running_.contains(xScreen)) {
        // Merged with "or", so a plain change that follows a forced request does not weaken it.
        again_[xScreen] = again_.value(xScreen) || force;
        return;
    }
    const RootLayout now = layout(xScreen);
    // RandR may tell of a change that leaves this X screen alone; an equal layout ends here
    // without reading the record from disk.
    if (now.root.isEmpty() || (!force && fitted_.contains(xScreen) && fitted_.value(xScreen) == now))
        return;
    // Noted before the outcome is known: a layout that has no record, or whose refit fails, is not
    // tried again until it changes or a call forces it.
    fitted_.insert(xScreen, now);
    const auto record = RootRecord::read(xScreen);
    if (!record || (!force && record->fits(now)))
        return;
    QList<Shown> shown;
    for (const Monitor& monitor : now.monitors)
        if (record->screens.contains(monitor.key))
            shown.append({monitor.key, monitor.geometry, record->screens.value(monitor.key).toString()});
    if (shown.isEmpty())
        return;
    running_.insert(xScreen);
    done_->start();
    // The worker holds this object weakly, so painting does not prolong its life, but shares
    // Finished, which must be there for keep() even as the object goes.
    QThreadPool::globalInstance()->start(
        [weak = weak_from_this(), done = done_, xScreen, shown, from = Pixmap(record->pixmap)] {
            QCoreApplication* application = QCoreApplication::instance();
            // keep() stands first so that it runs in each case; close() counts on it even without
            // an application.
            if (!done->keep(xScreen, prepareRefit(xScreen, shown, from)) || !application)
                return;
            QMetaObject::invokeMethod(
                application,
                [weak, done, xScreen] {
                    std::shared_ptr<PreparedPixmap> prepared = done->take(xScreen);
                    if (auto self = weak.lock())
                        self->finished(xScreen, prepared);
                },
                Qt::QueuedConnection);
        });
}

// Example: a set prepared for a 1920x1080 monitor that is 2560x1440 by now does not fit, so it is
// forced past the fitted_ check. Where it fits, the layout is noted and the next equal news ends
// early, unless a refit is running, whose end decides.
void RootRefits::setCommitted(int xScreen, const RootRecord& record)
{
    const RootLayout now = layout(xScreen);
    if (!record.fits(now))
        refit(xScreen, true);
    else if (!running_.contains(xScreen))
        fitted_.insert(xScreen, now);
}

RootLayout RootRefits::layout(int xScreen) const
{
    // The empty root size makes refit() return at once.
    if (!screens_)
        return {};
    RootLayout result{screens_->rootSize(xScreen), {}};
    for (const Monitor& monitor : screens_->monitors())
        if (monitor.xScreen == xScreen)
            result.monitors.append(monitor);
    return result;
}

void RootRefits::finished(int xScreen, const std::shared_ptr<PreparedPixmap>& prepared)
{
    // Cleared first, or the refit() below would only queue itself in again_.
    running_.remove(xScreen);
    // A painted refit that could not be committed was overtaken by another change of the root and
    // is forced again; a null one is not retried for that alone.
    const bool overtaken = prepared && !commit(*prepared);
    const auto again = again_.constFind(xScreen);
    if (overtaken || again != again_.constEnd()) {
        // Read before the removal below, which invalidates the iterator.
        const bool force = overtaken || *again;
        again_.remove(xScreen);
        refit(xScreen, force);
    }
}

} // namespace velora::desktop
