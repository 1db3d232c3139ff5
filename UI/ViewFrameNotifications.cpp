/*
 * Turns a widget's move and resize events into notifications, through an event filter that is the
 * widget's child and dies with it.
 */
#include "ViewFrameNotifications.h"

#include "foundation/NotificationCenter.h"

#include <QEvent>
#include <QWidget>

namespace velora {

namespace {

class FrameWatcher : public QObject {
public:
    explicit FrameWatcher(QWidget& view) : QObject(&view) { view.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The geometry is already the new one here, though the view's own handler runs after this
        // filter.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            NotificationCenter::defaultCenter().post(viewFrameDidChangeNotification, watched);
        return false;
    }
};

} // namespace

void postFrameChanges(QWidget& view)
{
    if (!view.findChild<FrameWatcher*>(QString(), Qt::FindDirectChildrenOnly))
        new FrameWatcher(view);
}

} // namespace velora
