#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QDBusServiceWatcher;

namespace velora::kit {

class DBusMenu;
class Menu;

// One icon of the item: ARGB32 pixels, each in network byte order.
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray data;
};

struct StatusNotifierToolTip {
    QString iconName;
    QList<StatusNotifierPixmap> pixmaps;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

// The status item as the desktop's tray host sees it over the session bus: it owns
// "org.kde.StatusNotifierItem-<pid>-<n>", exports /StatusNotifierItem, and registers with the
// watcher now and whenever the watcher's owner changes. Activate(x, y) reaches the handler with
// the point clamped to the screens. The context menu, when there is one, is exported at
// /MenuBar for hosts that draw it, and ContextMenu(x, y) opens it there for hosts that ask the
// item to; the other methods do nothing.
class StatusNotifierItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QList<velora::kit::StatusNotifierPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(velora::kit::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menuPath)
public:
    using ActivateHandler = std::function<void(const QPoint& point)>;

    // On a connection of its own to `bus`: hosts call every item at the same object path, so a
    // new item can be shown while an old one still lives.
    StatusNotifierItem(QDBusConnection::BusType bus, ActivateHandler onActivate);
    ~StatusNotifierItem() override;

    // False when the bus refused the name or the object path.
    bool isRegistered() const { return registered_; }
    const QString& serviceName() const { return serviceName_; }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const { return QStringLiteral("Velora"); }
    QString status() const { return active_ ? QStringLiteral("Active") : QStringLiteral("Passive"); }
    QString iconName() const { return {}; }
    QList<StatusNotifierPixmap> iconPixmap() const { return pixmaps_; }
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menuPath() const;

    void setActive(bool active);
    void setImage(const QImage& image);
    void setToolTipText(const QString& text) { toolTipText_ = text; }
    // Not owned; null takes the menu away.
    void setContextMenu(Menu* menu);

    static QList<StatusNotifierPixmap> pixmapsOf(const QImage& image);
    // The nearest point on any screen.
    static QPoint clampedToScreens(const QPoint& point);

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewIcon();
    void NewStatus(const QString& status);
    void NewToolTip();

private:
    void registerWithWatcher();

    QString serviceName_;
    QDBusConnection bus_;
    ActivateHandler onActivate_;
    bool registered_ = false;
    bool active_ = true;
    QList<StatusNotifierPixmap> pixmaps_;
    QString toolTipText_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QPointer<Menu> contextMenu_;
    std::unique_ptr<DBusMenu> exportedMenu_;
};

} // namespace velora::kit

Q_DECLARE_METATYPE(velora::kit::StatusNotifierPixmap)
Q_DECLARE_METATYPE(velora::kit::StatusNotifierToolTip)
