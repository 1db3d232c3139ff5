#pragma once

#include "kit/ApplicationDelegate.h"
#include "kit/Event.h"
#include "kit/LocalEventMonitor.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velora::kit {

class Window;

// The running application: its delegate, activation, key window, the event being dispatched,
// local event monitors, and the application notifications (launch, termination, activation,
// screen parameters). One per process, on the main thread, once the QApplication exists.
class Application : public QObject {
    Q_OBJECT
public:
    static Application& shared();

    // Not owned; the delegate lives as long as the application runs.
    ApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }

    // Finishes launching once the event loop runs, then runs it until terminate.
    int run();
    // Tells the delegate and the observers that the program ends, then leaves the event loop.
    // Also an action, as menu items send it.
    Q_INVOKABLE void terminate();
    // The program was opened again while running; `startupId` is the launch's startup
    // notification id, whose "_TIME<n>" part says when the user launched it (X server time).
    void reopen(const QString& startupId = {});

    void activate();
    // When the user last acted towards this program, for a window manager that keeps windows
    // from stealing the focus: the later of the last launch that reopened it and the last mouse
    // button or key event (X server time, milliseconds); 0 when neither is known.
    std::uint32_t userTime() const;
    bool isActive() const;
    Window* keyWindow() const;
    // The window the user works in: the key window when it is a titled top-level window that is
    // neither modal nor a child, else the first visible window of that kind.
    Window* mainWindow() const;
    QList<Window*> windows() const;

    // The last mouse button or key event dispatched, if any.
    const std::optional<Event>& currentEvent() const { return currentEvent_; }

    // The handler sees each event of the given types before its window does; returning false
    // swallows the event.
    using EventHandler = std::function<bool(const Event&)>;
    [[nodiscard]] LocalEventMonitor addLocalMonitor(Event::Types types, EventHandler handler);

    // Sends `action` (a method name, see Control) to `to`, or when that is null to the first
    // responder that has it along the route: the focus widget and its enclosing views, each
    // followed by the view controller whose view it is, then the key window, its window
    // controller, and the application delegate. False when nobody took it.
    bool sendAction(const QByteArray& action, QObject* to, QObject* from);
    // The responder `sendAction` would reach with a null target.
    QObject* targetForAction(const QByteArray& action) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class LocalEventMonitor;
    friend class Window;
    struct Monitor {
        std::uint64_t id;
        Event::Types types;
        EventHandler handler;
    };

    Application();
    static Application* existing();
    void finishLaunching();
    void tellWillTerminate();
    void removeMonitor(std::uint64_t id);
    void watchScreen(QScreen* screen);
    void screenParametersChanged();

    ApplicationDelegate* delegate_ = nullptr;
    bool terminating_ = false;
    bool wasActive_ = false;
    bool screenChangePending_ = false;
    std::optional<Event> currentEvent_;
    std::uint32_t launchTime_ = 0;
    std::vector<Monitor> monitors_;
    std::uint64_t nextMonitorId_ = 1;
};

} // namespace velora::kit
