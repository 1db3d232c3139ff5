/*
 * Switches wheel scrolling per scroll area: setScrollEnabled stores the flag as a dynamic property
 * on the view, and one application-wide filter reads it back through scrollEnabled when a wheel
 * event arrives. The filter is installed at the first write, since an area without a stored flag
 * counts as enabled.
 */
#include "ScrollEnabled.h"

#include "Rivulo/MouseTracking.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace velora {

namespace {

const char* const property = "velora.scrollEnabled";

// Wheel events climb from the widget under the pointer to its parents; the nearest scroll area
// around the current receiver decides.
class WheelFilter : public QObject {
public:
    static void install()
    {
        static QPointer<WheelFilter> filter;
        if (!filter) {
            filter = new WheelFilter;
            filter->setParent(QCoreApplication::instance());
            qApp->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        for (auto* widget = static_cast<QWidget*>(watched); widget; widget = widget->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
                if (scrollEnabled(*area))
                    return false;
                // Accepting keeps Qt from offering the event to the parent widgets, and returning
                // true keeps it from the receiver.
                event->accept();
                return true;
            }
        }
        return false;
    }
};

} // namespace

bool scrollEnabled(const QAbstractScrollArea& view)
{
    // A property that was never set comes back as an invalid QVariant, which means enabled.
    const QVariant stored = view.property(property);
    return !stored.isValid() || stored.toBool();
}

void setScrollEnabled(QAbstractScrollArea& view, bool enabled)
{
    WheelFilter::install();
    view.setProperty(property, enabled);
    updateTrackingAreas(view);
}

} // namespace velora
