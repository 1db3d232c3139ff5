#pragma once

#include "rx/BehaviorSubject.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <memory>
#include <optional>

class QSystemTrayIcon;

namespace velora::kit {

class Menu;
class StatusNotifierItem;
class TrayHostWatcher;

// What the user did to the status item. Hosts that speak our bus protocol send only an
// activation at a point; the embedded tray icon sends a left mouse down.
struct StatusItemEvent {
    enum class Type { LeftMouseDown, LeftMouseUp, Activate };
    Type type = Type::Activate;
    QPoint screenPoint;   // global coordinates
    double timestamp = 0; // seconds, monotonic
};

// The program's icon in the desktop's tray. It speaks the StatusNotifierItem protocol when a
// watcher with a registered host is on the session bus, embeds a tray icon when an XEmbed tray
// is there instead, and otherwise stays unshown with one console line. The choice waits for the
// bus's answer, never the window's thread on it: until then the item is not shown. Hosts that
// come or go later are followed: the item shows itself to the one there now, with its image, tooltip,
// visibility and menu. The platform's item button is folded in: image, highlight and tooltip
// live here.
class StatusItem : public QObject {
    Q_OBJECT
public:
    enum class Backend { StatusNotifier, SystemTray, None };

    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    Backend backend() const { return backend_; }
    // Whether a tray host shows the item: now, then each change.
    rx::Observable<bool> shown() const { return shown_.asObservable(); }

    bool isVisible() const { return visible_; }
    void setVisible(bool visible);

    QImage image() const { return image_; }
    void setImage(const QImage& image);
    // The host draws the item; the flag is kept for callers that follow it.
    bool isHighlighted() const { return highlighted_; }
    void highlight(bool highlighted) { highlighted_ = highlighted; }
    QString toolTip() const { return toolTip_; }
    void setToolTip(const QString& text);

    // The menu of a right-click: the host draws it from the bus, or asks the item to open it, or
    // the embedded icon opens it. Not owned; null takes it away.
    void setContextMenu(Menu* menu);

    // Where the item is on screen, when the host says.
    std::optional<QRect> geometry() const;

    rx::Observable<StatusItemEvent> events() const { return events_.asObservable(); }

    // The bus name owned by the item while it speaks the bus protocol.
    QString serviceName() const;

private:
    void send(StatusItemEvent::Type type, const QPoint& point);
    // Shows the item to the host there now, the bus protocol first.
    void chooseBackend();
    bool showOnBus();
    void showInTray();

    std::unique_ptr<TrayHostWatcher> hosts_;
    Backend backend_ = Backend::None;
    bool chosen_ = false;
    bool visible_ = true;
    bool highlighted_ = false;
    QImage image_;
    QString toolTip_;
    QPointer<Menu> contextMenu_;
    std::unique_ptr<StatusNotifierItem> notifierItem_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    rx::PublishSubject<StatusItemEvent> events_;
    rx::BehaviorSubject<bool> shown_{false};
};

} // namespace velora::kit
