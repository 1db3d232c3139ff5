/*
 * Lists Qt's screens with their ids and answers questions about each from the live QScreen. The id
 * is worked out once, when a Screen is made, while name, geometry and state are read at each call.
 * A Screen may outlive its QScreen: the guarded pointer turns null and the getters fall back to
 * empty values, a scale of 1 or false, while the id still compares.
 */
#include "Screen.h"

#include "desktop/ScreenId.h"
#include "foundation/Fatal.h"

#include <QGuiApplication>
#include <QThread>

namespace velora::desktop {

namespace {
void requireMainThread()
{
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        fatal(QStringLiteral("Screens are read on the main thread"));
}
} // namespace

QList<Screen> Screen::screens()
{
    requireMainThread();
    QList<QScreen*> ordered = QGuiApplication::screens();
    // With B as primary, A, B, C becomes B, A, C.
    if (QScreen* primary = QGuiApplication::primaryScreen(); primary && ordered.removeOne(primary))
        ordered.prepend(primary);
    // One lookup for the whole list; ids[i] belongs to ordered[i].
    const QList<std::uint32_t> ids = screenIds(ordered);
    QList<Screen> result;
    result.reserve(ordered.size());
    for (qsizetype i = 0; i < ordered.size(); ++i)
        result.append(Screen(ordered[i], ids[i]));
    return result;
}

std::optional<Screen> Screen::main()
{
    requireMainThread();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    return Screen(primary, screenId(*primary));
}

QString Screen::displayNumber() const
{
    return desktop::displayNumber(id_);
}

QString Screen::name() const
{
    return screen_ ? screen_->name() : QString();
}

QRect Screen::frame() const
{
    return screen_ ? screen_->geometry() : QRect();
}

QRect Screen::visibleFrame() const
{
    return screen_ ? screen_->availableGeometry() : QRect();
}

double Screen::backingScaleFactor() const
{
    return screen_ ? screen_->devicePixelRatio() : 1.0;
}

bool Screen::isMain() const
{
    // The null check matters: with no screen left, both sides would be null and compare equal.
    return screen_ && screen_ == QGuiApplication::primaryScreen();
}

bool Screen::isBuiltIn() const
{
    return screen_ && outputState(*screen_).isBuiltIn;
}

bool Screen::isActive() const
{
    return screen_ && outputState(*screen_).isActive;
}

} // namespace velora::desktop
