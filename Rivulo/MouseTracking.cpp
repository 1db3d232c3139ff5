/*
 * Turns pointer activity over a widget into streams by hanging one TrackingState child on it,
 * which holds its flags, tracking area and three subjects. Writing a flag, or the tracker's hook,
 * leads to updateTrackingAreas, which swaps the area; the area's callback passes entered and
 * exited events up the parent chain to the widgets that have a state. Moves take another path,
 * from an application-wide event filter straight to the receiving widget's subject. Asking for a
 * stream creates the state but does not switch tracking on; that takes setTracked.
 */
#include "MouseTracking.h"

#include "Rivulo/Replace.h"
#include "kit/Control.h"
#include "kit/EventTime.h"
#include "kit/MouseTracker.h"
#include "rx/PublishSubject.h"
#include "rx/operators/Merge.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace velora {

namespace {

// Our controls, and Qt's own where a screen uses one directly.
bool isControl(const QWidget& view)
{
    return dynamic_cast<const kit::Control*>(&view) || qobject_cast<const QAbstractButton*>(&view) || qobject_cast<const QAbstractSlider*>(&view)
           || qobject_cast<const QLineEdit*>(&view) || qobject_cast<const QAbstractSpinBox*>(&view)
           || qobject_cast<const QComboBox*>(&view);
}

// What the library keeps on a view; it goes with the view.
class TrackingState : public QObject {
public:
    explicit TrackingState(QWidget& view) : QObject(&view)
    {
        // Enabling changes of a control switch its tracking (see eventFilter).
        view.installEventFilter(this);
        kit::MouseTracker::shared().setUpdateTrackingAreasHook(view, [&view] { updateTrackingAreas(view); });
    }
    ~TrackingState() override
    {
        entered.onCompleted();
        exited.onCompleted();
        moved.onCompleted();
    }

    // The value in force now; it can differ from explicitlyTracked while a control is disabled.
    bool tracked = false;
    // The last value written by the view's users, which re-enabling a control restores.
    bool explicitlyTracked = false;
    bool ignoreTopViews = false;
    std::shared_ptr<kit::TrackingArea> area;
    rx::PublishSubject<kit::Event> entered;
    rx::PublishSubject<kit::Event> exited;
    rx::PublishSubject<kit::Event> moved;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

TrackingState* existingState(const QWidget& view)
{
    // The state sits among the view's direct children; dynamic_cast is needed because
    // TrackingState declares no Q_OBJECT, so qobject_cast could not tell it apart.
    for (QObject* child : view.children())
        if (auto* state = dynamic_cast<TrackingState*>(child))
            return state;
    return nullptr;
}

TrackingState& state(QWidget& view)
{
    if (auto* existing = existingState(view))
        return *existing;
    return *new TrackingState(view);
}

// Leaves explicitlyTracked alone so that a disabled control remembers the wish: after
// setTracked(true), disabling gives tracked false, and enabling reads the kept true and gives
// tracked true again.
void write(QWidget& view, bool tracked)
{
    state(view).tracked = tracked;
    updateTrackingAreas(view);
}

bool TrackingState::eventFilter(QObject* watched, QEvent* event)
{
    // Disabled: untracked; enabled: what the last explicit write asked for.
    if (event->type() == QEvent::EnabledChange && watched == parent()) {
        auto& view = static_cast<QWidget&>(*watched);
        if (isControl(view))
            write(view, view.isEnabled() && explicitlyTracked);
    }
    return false;
}

// The view the pointer would hit at the event's location in its window.
bool isTopView(const QWidget& view, const kit::Event& event)
{
    const QWidget* window = view.window();
    const QPoint point = event.locationInWindow.toPoint();
    // childAt gives null where no child lies, so inside the window's bounds the window itself
    // counts as hit; outside them the result stays null and no view matches.
    const QWidget* hit = window->childAt(point);
    if (!hit && window->rect().contains(point))
        hit = window;
    return hit == &view;
}

// As the platform's responders do, the callback runs on the view, then on each ancestor.
void deliverEntered(QWidget& view, const kit::Event& event)
{
    for (QWidget* responder = &view; responder; responder = responder->parentWidget()) {
        TrackingState* state = existingState(*responder);
        // Each responder is tested on its own: with the pointer on a label inside a panel, the
        // label passes as top view, while the panel receives the event only if it ignores top
        // views.
        if (state && (state->ignoreTopViews || isTopView(*responder, event)))
            state->entered.onNext(event);
    }
}

void deliverExited(QWidget& view, const kit::Event& event)
{
    // With no top-view test here, a covered view can receive an exit that no entered event
    // preceded.
    for (QWidget* responder = &view; responder; responder = responder->parentWidget())
        if (TrackingState* state = existingState(*responder))
            state->exited.onNext(event);
}

void createTrackingArea(QWidget& view, TrackingState& state)
{
    auto& tracker = kit::MouseTracker::shared();
    // The rectangle is a copy of the bounds at this moment, so a resize calls for a new area;
    // keeping the area in the state lets updateTrackingAreas remove this same object later.
    state.area = std::make_shared<kit::TrackingArea>(
        QRectF(view.rect()), kit::TrackingArea::MouseEnteredAndExited | kit::TrackingArea::ActiveInActiveApp,
        [target = QPointer<QWidget>(&view)](const kit::Event& event) {
            if (!target)
                return;
            if (event.type == kit::Event::MouseEntered)
                deliverEntered(*target, event);
            else if (event.type == kit::Event::MouseExited)
                deliverExited(*target, event);
        });
    tracker.addTrackingArea(view, state.area);
    if (!view.window()->isVisible())
        return;
    // The announcement carries where the pointer really is, so the top-view rule tests that point.
    const QPointF pointer = tracker.mouseLocation();
    kit::Event event;
    event.timestamp = kit::eventTimeNow();
    event.window = view.window();
    event.locationInWindow = view.window()->mapFromGlobal(pointer);
    // Bounds alone choose the branch, so a covered view with the pointer inside gets neither call
    // unless it ignores top views. toPoint rounds: in a view 100 wide, x = 99.6 becomes 100 and
    // counts as outside.
    if (view.rect().contains(view.mapFromGlobal(pointer).toPoint())) {
        event.type = kit::Event::MouseEntered;
        deliverEntered(view, event);
    } else {
        event.type = kit::Event::MouseExited;
        deliverExited(view, event);
    }
}

// Pointer moves reach every widget on their way up, tracked or not, through the application's
// filters; only views with mouse tracking on take them.
class MoveFilter : public QObject {
public:
    static void install()
    {
        // The application owns the filter; once that is destroyed the QPointer turns null, and the
        // next call installs a new one.
        static QPointer<MoveFilter> filter;
        if (!filter) {
            filter = new MoveFilter;
            filter->setParent(QCoreApplication::instance());
            qApp->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseMove || !watched->isWidgetType())
            return false;
        auto& view = static_cast<QWidget&>(*watched);
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        if (mouse.buttons() != Qt::NoButton || !view.hasMouseTracking())
            return false;
        if (TrackingState* state = existingState(view)) {
            kit::Event moved;
            moved.type = kit::Event::MouseMoved;
            // Milliseconds become seconds: 1500 gives 1.5.
            moved.timestamp = double(mouse.timestamp()) / 1000.0;
            moved.window = view.window();
            moved.locationInWindow = view.window()->mapFromGlobal(mouse.globalPosition());
            state->moved.onNext(moved);
        }
        return false;
    }
};

} // namespace

bool isTracked(const QWidget& view)
{
    const TrackingState* state = existingState(view);
    return state && state->tracked;
}

void setTracked(QWidget& view, bool tracked)
{
    state(view).explicitlyTracked = tracked;
    write(view, tracked);
}

bool ignoreTopViews(const QWidget& view)
{
    const TrackingState* state = existingState(view);
    return state && state->ignoreTopViews;
}

void setIgnoreTopViews(QWidget& view, bool ignore)
{
    // Stored before the update, because the announcement made there reads it: for a tracked,
    // covered view in a visible window with the pointer inside, true brings an entered event at
    // once.
    state(view).ignoreTopViews = ignore;
    updateTrackingAreas(view);
}

void updateTrackingAreas(QWidget& view)
{
    TrackingState* state = existingState(view);
    if (!state)
        return;
    if (state->area)
        kit::MouseTracker::shared().removeTrackingArea(view, state->area);
    if (state->tracked)
        createTrackingArea(view, *state);
}

rx::Observable<kit::Event> mouseEntered(QWidget& view)
{
    return state(view).entered.asObservable();
}

rx::Observable<kit::Event> mouseExited(QWidget& view)
{
    return state(view).exited.asObservable();
}

rx::Observable<kit::Event> mouseMoved(QWidget& view)
{
    MoveFilter::install();
    return state(view).moved.asObservable();
}

rx::Observable<MouseEvent> mouseEvent(QWidget& view)
{
    // The merged stream completes once all three sources have, which happens when the state is
    // destroyed with the view.
    return rx::merge(replace(mouseExited(view), [] { return MouseEvent::out; }),
                     replace(mouseEntered(view), [] { return MouseEvent::in; }),
                     replace(mouseMoved(view), [] { return MouseEvent::move; }));
}

} // namespace velora
