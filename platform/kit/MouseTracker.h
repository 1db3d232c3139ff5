#pragma once

#include "kit/TrackingArea.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class QWindow;

namespace velora::kit {

// The one tracker of the application's tracking areas. It follows the pointer through the
// window-level mouse events and tells each area's owner when the pointer crosses the area. No
// event is sent when an area is added, nor while its activity condition does not hold; a view
// that registered an update hook has it run after it is resized, moved or re-parented, and
// re-makes its areas there. Main thread only.
class MouseTracker : public QObject {
    Q_OBJECT
public:
    static MouseTracker& shared();
    // The tracker if one lives: a view going away after the application's end must not make one.
    static MouseTracker* existing();

    void addTrackingArea(QWidget& view, std::shared_ptr<TrackingArea> area);
    void removeTrackingArea(QWidget& view, const std::shared_ptr<TrackingArea>& area);
    QList<std::shared_ptr<TrackingArea>> trackingAreas(const QWidget& view) const;

    // Replaces the view's hook; an empty hook removes it.
    void setUpdateTrackingAreasHook(QWidget& view, std::function<void()> hook);

    // The pointer in global coordinates: where the last mouse event put it, else where the
    // window system says it is.
    QPointF mouseLocation() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> view;
        std::shared_ptr<TrackingArea> area;
        bool inside = false;
    };

    MouseTracker();
    bool isActive(const Entry& entry) const;
    bool contains(const Entry& entry, const std::optional<QPointF>& global) const;
    void pointerMoved(const QWindow* window, const std::optional<QPointF>& global, Qt::MouseButtons buttons,
                      double timestamp);
    void watch(QWidget& view);
    void forget(QObject* view);

    std::vector<Entry> entries_;
    QSet<QObject*> watched_;
    QHash<QObject*, std::function<void()>> hooks_;
    std::optional<QPointF> lastLocation_;
};

} // namespace velora::kit
