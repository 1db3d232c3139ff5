#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace velora::kit {

class Menu;
class MenuItem;

// One entry of the menu and its properties, "(ia{sv})".
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};

// An entry with its entries, "(ia{sv}av)".
struct DBusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

// What the host reports the user did, "(isvu)".
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

// A flat menu exported as com.canonical.dbusmenu, for tray hosts that draw an item's menu
// themselves. The root is id 0 and each item is its index plus one; hosts read the items when
// they open the menu, and nothing announces later changes, so it serves menus that stay as
// they are. A click the host reports triggers the item once the call has been answered.
class DBusMenu : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    // Not owned; an exported menu that is gone shows as empty.
    DBusMenu(QDBusConnection bus, QString path, Menu* menu);
    ~DBusMenu() override;

    // False when the bus refused the object path.
    bool isRegistered() const { return registered_; }
    const QString& path() const { return path_; }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   velora::kit::DBusMenuLayout& layout);
    QList<velora::kit::DBusMenuItem> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<velora::kit::DBusMenuEvent>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

private:
    MenuItem* itemWithId(int id) const;
    QVariantMap propertiesOf(int id, const QStringList& names) const;
    // False when there is no item of that id.
    bool handle(int id, const QString& eventId);

    QDBusConnection bus_;
    QString path_;
    QPointer<Menu> menu_;
    bool registered_ = false;
};

} // namespace velora::kit

Q_DECLARE_METATYPE(velora::kit::DBusMenuItem)
Q_DECLARE_METATYPE(velora::kit::DBusMenuLayout)
Q_DECLARE_METATYPE(velora::kit::DBusMenuEvent)
