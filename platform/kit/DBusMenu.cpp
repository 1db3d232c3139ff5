/*
 * Answers a tray host's D-Bus calls about a menu and passes its clicks back to the menu's actions.
 * The stream operators define the wire form of the structures that the slots exchange. Reads go
 * through propertiesOf(), which builds the properties from the live menu item at each call, so no
 * copy of the menu is kept. Reported events go through handle(), which queues the action's
 * trigger. Ids map to items by position, so they hold while the menu's order does.
 */
#include "DBusMenu.h"

#include "kit/Menu.h"
#include "kit/MenuItem.h"

#include <QAction>
#include <QDBusMetaType>

namespace velora::kit {

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // Children travel as variants because a D-Bus signature cannot contain itself; each variant
    // carries a whole layout, which brings this operator back for the next level.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout& child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // The target may hold entries from earlier use, and the loop below appends.
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        DBusMenuLayout entry;
        // A structure inside a variant arrives still packed as a QDBusArgument, so it is unpacked
        // here by recursion.
        child.variant().value<QDBusArgument>() >> entry;
        layout.children.append(entry);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

// The host reads one underscore as the mark of an access key, two as an underscore.
QString labelOf(const MenuItem& item)
{
    return QString(item.title()).replace(QLatin1Char('_'), QLatin1String("__"));
}

} // namespace

DBusMenu::DBusMenu(QDBusConnection bus, QString path, Menu* menu)
    : bus_(std::move(bus)), path_(std::move(path)), menu_(menu)
{
    // QtDBus needs these types registered to work out the signatures of the slots that use them,
    // so this comes before the object is exported.
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<QList<DBusMenuItem>>();
    qDBusRegisterMetaType<DBusMenuLayout>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<QList<DBusMenuEvent>>();
    registered_ = bus_.registerObject(path_, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
}

DBusMenu::~DBusMenu()
{
    // A refused path may belong to another object, which must stay registered.
    if (registered_)
        bus_.unregisterObject(path_);
}

MenuItem* DBusMenu::itemWithId(int id) const
{
    // Id 1 is index 0. A menu that has been destroyed yields null through the weak pointer.
    return menu_ ? menu_->itemAt(id - 1) : nullptr;
}

QVariantMap DBusMenu::propertiesOf(int id, const QStringList& names) const
{
    QVariantMap properties;
    if (id == 0) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (const MenuItem* item = itemWithId(id)) {
        // Only what differs from the protocol's defaults is sent.
        if (item->isSeparatorItem())
            properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        else
            properties.insert(QStringLiteral("label"), labelOf(*item));
        // Separators get these two flags as well, since a hidden separator has to be reported too.
        if (!item->isEnabled())
            properties.insert(QStringLiteral("enabled"), false);
        if (item->isHidden())
            properties.insert(QStringLiteral("visible"), false);
    }
    // An empty list of names asks for every property; otherwise names that have no entry are left
    // out of the answer.
    if (names.isEmpty())
        return properties;
    QVariantMap asked;
    for (const QString& name : names)
        if (properties.contains(name))
            asked.insert(name, properties.value(name));
    return asked;
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuLayout& layout)
{
    layout = {parentId, propertiesOf(parentId, propertyNames), {}};
    // Only the root has children, and a depth of 0 asks for the entry alone. Any other depth,
    // including the protocol's -1 for no limit, gives the same single level.
    if (parentId == 0 && recursionDepth != 0 && menu_)
        for (int id = 1; id <= menu_->numberOfItems(); ++id)
            layout.children.append({id, propertiesOf(id, propertyNames), {}});
    // The layout revision stays constant because no layout change is ever announced.
    return 1;
}

QList<DBusMenuItem> DBusMenu::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
{
    QList<DBusMenuItem> items;
    // Ids without an item are left out, so the answer can be shorter than the request.
    for (int id : ids)
        if (id == 0 || itemWithId(id))
            items.append({id, propertiesOf(id, propertyNames)});
    return items;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name)
{
    // propertiesOf() omits defaults, so a missing value here means either a default or an unknown
    // name; the branches below tell them apart, and other names read as an empty string.
    const QVariant value = propertiesOf(id, {name}).value(name);
    // A property left at its default reads as that default.
    if (!value.isValid()) {
        if (name == QLatin1String("enabled") || name == QLatin1String("visible"))
            return QDBusVariant(true);
        if (name == QLatin1String("type"))
            return QDBusVariant(QStringLiteral("standard"));
        return QDBusVariant(QString());
    }
    return QDBusVariant(value);
}

bool DBusMenu::handle(int id, const QString& eventId)
{
    MenuItem* item = itemWithId(id);
    // The root has no item but is a valid id, so events on it count as known and do nothing.
    if (!item)
        return id == 0;
    // Checked again at the click, as the item may have been disabled since the host read it.
    // Queuing keeps whatever the action starts, such as a dialog, from holding up the D-Bus reply.
    if (eventId == QLatin1String("clicked") && item->isEnabled() && !item->isSeparatorItem())
        QMetaObject::invokeMethod(item->qAction(), &QAction::trigger, Qt::QueuedConnection);
    return true;
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    handle(id, eventId);
}

QList<int> DBusMenu::EventGroup(const QList<DBusMenuEvent>& events)
{
    QList<int> unknown;
    // An unknown id does not stop the rest: it is collected and the remaining events are still
    // handled.
    for (const DBusMenuEvent& event : events)
        if (!handle(event.id, event.eventId))
            unknown.append(event.id);
    return unknown;
}

bool DBusMenu::AboutToShow(int)
{
    // Tells the host that the layout it has read needs no refresh before it is shown.
    return false;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    idErrors.clear();
    for (int id : ids)
        if (id != 0 && !itemWithId(id))
            idErrors.append(id);
    // No entry needs a refresh; unknown ids are reported through idErrors.
    return {};
}

} // namespace velora::kit
