/*
 * Turns Qt's application-wide signals and input events into the kit's notifications, delegate
 * calls and monitor callbacks. An event filter on the QApplication converts mouse button and key
 * events bound for a window, records the latest one and offers it to the monitors before the
 * window gets it. That recorded event and the last launch time together decide what userTime
 * reports. The QApplication must exist before the first call of shared, and run queues the launch
 * step so that it happens inside the event loop.
 */
#include "Application.h"

#include "foundation/Fatal.h"
#include "kit/KeyEvent.h"
#include "kit/Notifications.h"
#include "kit/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace velora::kit {

namespace {

QPointer<Application>& instance()
{
    // The QApplication owns the object as its parent and deletes it; the QPointer then reads null,
    // so existing returns null and not a dangling pointer.
    static QPointer<Application> application;
    return application;
}

Event::Type mouseType(Qt::MouseButton button, bool down)
{
    switch (button) {
    case Qt::LeftButton: return down ? Event::LeftMouseDown : Event::LeftMouseUp;
    case Qt::RightButton: return down ? Event::RightMouseDown : Event::RightMouseUp;
    default: return down ? Event::OtherMouseDown : Event::OtherMouseUp;
    }
}

// Null when no top-level widget owns the window, so a converted event may carry no window.
QWidget* topLevelFor(const QWindow* window)
{
    const auto tops = QApplication::topLevelWidgets();
    const auto found = std::find_if(tops.begin(), tops.end(),
                                    [window](const QWidget* top) { return top->windowHandle() == window; });
    return found == tops.end() ? nullptr : *found;
}

// Input reaches a window before any of its widgets, exactly once per event.
std::optional<Event> eventFrom(const QWindow* window, const QEvent& event)
{
    Event result;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        result.type = mouseType(mouse.button(), event.type() == QEvent::MouseButtonPress);
        result.locationInWindow = mouse.position();
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(event);
        result.type = event.type() == QEvent::KeyPress ? Event::KeyDown : Event::KeyUp;
        result.keyCode = keyCodeFrom(key.key());
        break;
    }
    default:
        return std::nullopt;
    }
    // Only mouse and key events get past the switch, and both derive from QInputEvent, so this
    // cast holds. A new case above must keep to that.
    const auto& input = static_cast<const QInputEvent&>(event);
    // Qt counts milliseconds, the kit's event seconds: 12345 becomes 12.345. userTime converts
    // back, so the two must change together.
    result.timestamp = double(input.timestamp()) / 1000.0;
    result.modifierFlags = modifierFlagsFrom(input.modifiers());
    result.window = topLevelFor(window);
    return result;
}

} // namespace

Application& Application::shared()
{
    auto& application = instance();
    if (!application) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            fatal(QStringLiteral("The application needs a QApplication"));
        application = new Application;
    }
    return *application;
}

Application* Application::existing()
{
    return instance();
}

Application::Application() : QObject(QCoreApplication::instance())
{
    // The delegate decides whether the last window closing ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    qApp->installEventFilter(this);
    // The starting value against which the first state change is compared.
    wasActive_ = isActive();

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        // Qt has several states that are not active; moving between two of those posts nothing.
        if (active == wasActive_)
            return;
        wasActive_ = active;
        postNotification(active ? notification::applicationDidBecomeActive : notification::applicationDidResignActive,
                         this);
    });
    // Without a delegate, closing the last window leaves the program running.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] {
        if (delegate_ && delegate_->applicationShouldTerminateAfterLastWindowClosed())
            terminate();
    });
    // Covers an event loop that is left by another way than terminate. After terminate the flag in
    // tellWillTerminate is already set, and this call does nothing.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { tellWillTerminate(); });

    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    // A new screen needs its own connections before its later geometry changes can be heard.
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        screenParametersChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &Application::screenParametersChanged);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &Application::screenParametersChanged);
}

void Application::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Application::screenParametersChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &Application::screenParametersChanged);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &Application::screenParametersChanged);
}

void Application::screenParametersChanged()
{
    // One change of the screens raises several Qt signals; observers hear of it once.
    if (screenChangePending_)
        return;
    screenChangePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before posting, so a screen change that happens while observers run queues
            // another notification and is not lost.
            screenChangePending_ = false;
            postNotification(notification::applicationDidChangeScreenParameters, this);
        },
        Qt::QueuedConnection);
}

int Application::run()
{
    // Queued, so the delegate and observers hear of the launch only once exec is processing
    // events, where a call to terminate can end the loop.
    QMetaObject::invokeMethod(this, [this] { finishLaunching(); }, Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    // Cleared so that another run would announce its end again.
    terminating_ = false;
    return code;
}

void Application::finishLaunching()
{
    if (delegate_)
        delegate_->applicationDidFinishLaunching();
    postNotification(notification::applicationDidFinishLaunching, this);
}

void Application::tellWillTerminate()
{
    if (terminating_)
        return;
    // Set before the calls below: a delegate or observer that calls terminate from its callback
    // passes straight on to the exit and is not told a second time.
    terminating_ = true;
    if (delegate_)
        delegate_->applicationWillTerminate();
    postNotification(notification::applicationWillTerminate, this);
}

void Application::terminate()
{
    tellWillTerminate();
    QCoreApplication::exit(0);
}

namespace {

// The launch time a startup notification id carries ("..._TIME<n>"); 0 without one.
std::uint32_t launchTimeOf(const QString& startupId)
{
    // The last marker counts, should the text before it contain the same letters. For
    // "app_TIME1234" it is found at 3, and the five characters of the marker are skipped, leaving
    // "1234". Trailing text or a number beyond 32 bits fails to parse and gives 0.
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    bool valid = false;
    const auto time = at < 0 ? 0 : startupId.mid(at + 5).toUInt(&valid);
    return valid ? time : 0;
}

// Whether X server time `a` comes after `b`; the clock wraps every 49 days.
bool isLater(std::uint32_t a, std::uint32_t b)
{
    // The unsigned difference wraps with the clock, and its sign tells the order: 5 against
    // 4294967290 gives 11, so 5 is later. This holds while the two times lie less than half the
    // range, about 24 days, apart.
    return std::int32_t(a - b) > 0;
}

} // namespace

void Application::reopen(const QString& startupId)
{
    // Stored before the delegate is asked, so userTime already reflects this launch in its
    // callback. An id without a time leaves the earlier launch time in place.
    if (const std::uint32_t launched = launchTimeOf(startupId))
        launchTime_ = launched;
    const auto all = windows();
    const bool hasVisibleWindows = std::any_of(all.begin(), all.end(), [](const Window* w) { return w->isVisible(); });
    if (delegate_ && !delegate_->applicationShouldHandleReopen(hasVisibleWindows))
        return;
    activate();
}

void Application::activate()
{
    // The key window is preferred, then any visible window that can become key; with neither,
    // nothing happens.
    Window* target = keyWindow();
    if (!target) {
        const auto all = windows();
        const auto found = std::find_if(all.begin(), all.end(),
                                        [](const Window* w) { return w->isVisible() && w->canBecomeKey(); });
        target = found == all.end() ? nullptr : *found;
    }
    if (target) {
        target->raise();
        target->activateWindow();
    }
}

std::uint32_t Application::userTime() const
{
    // Rounded rather than truncated, because seconds held as a double may fall just short of the
    // whole millisecond. The cast keeps the low 32 bits, the width of X server time.
    const std::uint32_t acted = currentEvent_ ? std::uint32_t(std::llround(currentEvent_->timestamp * 1000.0)) : 0;
    // Zero means unknown on either side. With a launch at 5000, an event at 7000 gives 7000, while
    // one at 3000 gives 5000.
    if (!launchTime_ || (acted && isLater(acted, launchTime_)))
        return acted;
    return launchTime_;
}

bool Application::isActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

Window* Application::keyWindow() const
{
    // Null also when the active window is a widget of some other class than Window.
    return qobject_cast<Window*>(QApplication::activeWindow());
}

namespace {

bool canBecomeMain(const Window& window)
{
    // The window type is compared exactly, so dialogs, tool windows and popups do not qualify even
    // when they are titled.
    return window.isVisible() && (window.styleMask() & Window::Titled) && !window.parentWindow() &&
           window.windowModality() == Qt::NonModal && window.windowType() == Qt::Window;
}

} // namespace

Window* Application::mainWindow() const
{
    if (Window* key = keyWindow(); key && canBecomeMain(*key))
        return key;
    const auto all = windows();
    const auto found = std::find_if(all.begin(), all.end(), [](const Window* w) { return canBecomeMain(*w); });
    return found == all.end() ? nullptr : *found;
}

QList<Window*> Application::windows() const
{
    QList<Window*> result;
    // The order is that of Qt's list, which promises no stacking order; "first" in the callers
    // does not mean frontmost.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(top))
            result.append(window);
    return result;
}

LocalEventMonitor Application::addLocalMonitor(Event::Types types, EventHandler handler)
{
    // Ids only count up and are not handed out again, so removing an old monitor cannot hit a
    // newer one.
    const std::uint64_t id = nextMonitorId_++;
    monitors_.push_back({id, types, std::move(handler)});
    return LocalEventMonitor(id);
}

void Application::removeMonitor(std::uint64_t id)
{
    // An id that is no longer installed removes nothing.
    std::erase_if(monitors_, [id](const Monitor& monitor) { return monitor.id == id; });
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees events for all objects, widgets included. Letting only windows through
    // counts each input once and makes the cast to QWindow below valid.
    if (!watched->isWindowType())
        return false;
    const auto converted = eventFrom(static_cast<QWindow*>(watched), *event);
    if (!converted)
        return false;
    // Recorded before the handlers run, so currentEvent and userTime describe this event inside
    // them. It stays set afterwards, even when a handler swallows the event.
    currentEvent_ = converted;
    std::vector<std::uint64_t> ids;
    for (const auto& monitor : monitors_)
        if (monitor.types & converted->type)
            ids.push_back(monitor.id);
    // A handler may add or remove monitors; each one still installed is asked in turn.
    for (const std::uint64_t id : ids) {
        const auto found = std::find_if(monitors_.begin(), monitors_.end(),
                                        [id](const Monitor& monitor) { return monitor.id == id; });
        if (found == monitors_.end())
            continue;
        // Called through a copy: a handler that removes its own monitor, or adds one and makes the
        // vector reallocate, would otherwise destroy the function while it runs.
        const EventHandler handler = found->handler;
        // False ends the round: monitors further on are not asked, and returning true keeps Qt
        // from delivering the event.
        if (!handler(*converted))
            return true;
    }
    return false;
}

} // namespace velora::kit
