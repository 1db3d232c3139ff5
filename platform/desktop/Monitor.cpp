#include "desktop/Monitor.h"

#include "desktop/RandrScreens.h"
#include "desktop/Screen.h"
#include "desktop/ScreenId.h"

#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QtMath>

namespace velora::desktop {

namespace {

// What monitors() lists changes with RandR's monitors and with Qt's list of screens, which may
// follow RandR's news a turn later; a screen added or removed is told once Qt has done with it.
class MonitorChanges : public QObject {
public:
    MonitorChanges()
    {
        if (RandrScreens* randr = RandrScreens::ofApplication())
            randr->changes().subscribe([this](rx::Unit) { changes.onNext(rx::Unit()); }).disposed(bag_);
        for (QScreen* screen : QGuiApplication::screens())
            watch(screen);
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            watch(screen);
            tell();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &MonitorChanges::tell);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &MonitorChanges::tell);
    }

    rx::PublishSubject<rx::Unit> changes;

private:
    void watch(QScreen* screen) { connect(screen, &QScreen::geometryChanged, this, &MonitorChanges::tell); }

    // From a later turn, as Qt may be amid its own change of the screens.
    void tell()
    {
        QMetaObject::invokeMethod(this, [this] { changes.onNext(rx::Unit()); }, Qt::QueuedConnection);
    }

    rx::DisposeBag bag_;
};

} // namespace

Monitor monitorOf(const Screen& screen)
{
    const QRect frame = screen.frame();
    const double scale = screen.backingScaleFactor();
    const QRect pixels(qRound(frame.x() * scale), qRound(frame.y() * scale), qRound(frame.width() * scale),
                       qRound(frame.height() * scale));
    return {screen.displayNumber(), screen.name(), pixels, screen.qscreen() ? xScreenNumber(*screen.qscreen()) : 0};
}

QList<Monitor> monitors()
{
    // Qt may not have seen a mode changed in place yet; RandR says where each monitor is now.
    const QList<Monitor> now = randrMonitors();
    QList<Monitor> result;
    for (const Screen& screen : Screen::screens()) {
        Monitor monitor = monitorOf(screen);
        for (const Monitor& current : now)
            if (current.key == monitor.key && current.xScreen == monitor.xScreen)
                monitor.geometry = current.geometry;
        result.append(monitor);
    }
    return result;
}

rx::Observable<rx::Unit> monitorChanges()
{
    static QPointer<MonitorChanges> shared;
    if (!qGuiApp)
        return rx::Observable<rx::Unit>::never();
    if (!shared) {
        shared = new MonitorChanges;
        shared->setParent(qGuiApp);
    }
    return shared->changes.asObservable();
}

QList<Monitor> randrMonitors(const QList<RandrScreen>& screens)
{
    QList<Monitor> monitors;
    for (qsizetype xScreen = 0; xScreen < screens.size(); ++xScreen)
        for (const RandrScreen::Monitor& monitor : screens[xScreen].monitors)
            // Qt names each screen after its monitor, so the key follows as screenId() makes it.
            monitors.append({displayNumber(screenId(screens, int(xScreen), monitor.name)), monitor.name,
                             monitor.geometry, int(xScreen)});
    return monitors;
}

QList<Monitor> randrMonitors(xcb_connection_t* connection)
{
    return randrMonitors(readRandrScreens(connection));
}

QList<Monitor> randrMonitors()
{
    RandrScreens* screens = RandrScreens::ofApplication();
    return screens ? randrMonitors(screens->screens()) : QList<Monitor>();
}

} // namespace velora::desktop
