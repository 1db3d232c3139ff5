/*
 * Answers for root sizes, monitors and their changes by forwarding to one RandrScreens, the
 * application's shared one or one owned here. The constructor makes that choice once, and
 * screens() hides it from the other methods.
 */
#include "desktop/X11ScreenChanges.h"

#include "desktop/RandrScreens.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

namespace velora::desktop {

namespace {

// Whether $DISPLAY names the display the application runs on.
bool onApplicationDisplay()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Compared as text: ":0.0" in the environment against a connection opened as ":0" gives false,
    // and the constructor then makes a RandrScreens of its own.
    return x11 && x11->display() && qgetenv("DISPLAY") == QByteArray(XDisplayString(x11->display()));
}

} // namespace

X11ScreenChanges::X11ScreenChanges()
{
    if (onApplicationDisplay())
        shared_ = RandrScreens::ofApplication();
    if (!shared_)
        own_ = std::make_unique<RandrScreens>();
}

X11ScreenChanges::~X11ScreenChanges() = default;

RandrScreens& X11ScreenChanges::screens() const
{
    return own_ ? *own_ : *shared_;
}

rx::Observable<rx::Unit> X11ScreenChanges::changes() const
{
    return screens().changes();
}

QSize X11ScreenChanges::rootSize(int xScreen) const
{
    const QList<RandrScreen> now = screens().screens();
    return xScreen >= 0 && xScreen < now.size() ? now[xScreen].root : QSize();
}

QList<Monitor> X11ScreenChanges::monitors() const
{
    return randrMonitors(screens().screens());
}

int X11ScreenChanges::screenCount() const
{
    return screens().screenCount();
}

} // namespace velora::desktop
