/*
 * Gathers RandR's and Qt's signals of a screen change into one notification. Each signal ends in
 * changed(), which queues a single check for a later turn; the check takes a fresh snapshot and
 * tells subscribers only if it differs from the last one. Instances are shared, one for the
 * application's display and one for each other display name, and are children of the application
 * object. Those for other displays own their RandR connection and do not follow Qt's screens.
 */
#include "desktop/ScreenChanges.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>

namespace velora::desktop {

ScreenChanges::ScreenChanges(RandrScreens& screens, std::unique_ptr<RandrScreens> own, bool application)
    : own_(std::move(own)), screens_(screens), application_(application)
{
    screens_.changes().subscribe([this](rx::Unit) { changed(); }).disposed(bag_);
    if (application_)
        followApplication();
    // The state at the start is the baseline, so news that changes nothing against it is not told.
    seen_ = now();
}

// Members go in reverse order of declaration: bag_ ends the subscription before own_ gives up the
// RandrScreens it listens to.
ScreenChanges::~ScreenChanges() = default;

ScreenChanges* ScreenChanges::ofApplication()
{
    static QPointer<ScreenChanges> shared;
    if (!shared) {
        RandrScreens* screens = RandrScreens::ofApplication();
        // Nothing is remembered here, so a later call tries again.
        if (!screens)
            return nullptr;
        shared = new ScreenChanges(*screens, nullptr, true);
        // Ends with the application, while its event loop's notifiers still can.
        shared->setParent(qGuiApp);
    }
    return shared;
}

ScreenChanges* ScreenChanges::ofDisplay()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty() && display == RandrScreens::applicationDisplay())
        return ofApplication();
    if (display.isEmpty() || !QCoreApplication::instance())
        return nullptr;
    static QHash<QByteArray, QPointer<ScreenChanges>> others;
    QPointer<ScreenChanges>& shared = others[display];
    // A display that went (a nested server stopped) may come back under its name.
    if (shared && !shared->screens_.isConnected()) {
        // Deleted from the event loop, so a caller that is still inside one of its handlers does
        // not lose the object under its feet.
        shared->deleteLater();
        shared.clear();
    }
    if (!shared) {
        auto own = std::make_unique<RandrScreens>(display);
        // The reference is taken before `own` is moved; the object itself stays where it is.
        RandrScreens& screens = *own;
        shared = new ScreenChanges(screens, std::move(own), false);
        shared->setParent(QCoreApplication::instance());
    }
    return shared;
}

void ScreenChanges::followApplication()
{
    const auto watch = [this](QScreen* screen) {
        // With `this` as the context, the connection ends with whichever goes first, the screen or
        // this object, so a removed screen needs no disconnecting.
        connect(screen, &QScreen::geometryChanged, this, &ScreenChanges::changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        changed();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenChanges::changed);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ScreenChanges::changed);
}

// From a later turn, as Qt may be amid its own change of the screens, and once for all that
// came in the meantime.
void ScreenChanges::changed()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the check, so a change that comes while subscribers run queues a
            // check of its own. Three signals in one turn still give one check, and at most one
            // notification.
            pending_ = false;
            Seen seen = now();
            if (seen == seen_)
                return;
            // Stored before telling, so a check run from within a subscriber compares with the new
            // state.
            seen_ = std::move(seen);
            changes_.onNext(rx::Unit());
        },
        Qt::QueuedConnection);
}

ScreenChanges::Seen ScreenChanges::now() const
{
    // For another display the second list stays empty and the comparison rests on RandR alone.
    return {screens_.screens(), application_ ? desktop::monitors() : QList<Monitor>()};
}

QSize ScreenChanges::rootSize(int xScreen) const
{
    const QList<RandrScreen> now = screens_.screens();
    return xScreen >= 0 && xScreen < now.size() ? now[xScreen].root : QSize();
}

QList<Monitor> ScreenChanges::monitors() const
{
    return randrMonitors(screens_.screens());
}

int ScreenChanges::screenCount() const
{
    return screens_.screenCount();
}

rx::Observable<rx::Unit> monitorChanges()
{
    ScreenChanges* changes = ScreenChanges::ofApplication();
    // Without a source the caller still gets something to subscribe to, which stays silent.
    return changes ? changes->changes() : rx::Observable<rx::Unit>::never();
}

} // namespace velora::desktop
