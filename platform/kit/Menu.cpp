/*
 * Keeps a list of items and the actions of a QMenu in the same order. Adding and removing go
 * through insertItem and take, which change the list, the QMenu and the item's parent together.
 * Opening and closing reach the delegate through the QMenu's own signals, whichever way the menu
 * was popped up.
 */
#include "Menu.h"

#include "kit/Event.h"
#include "kit/MenuItem.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace velora::kit {

Menu::Menu(const QString& title) : menu_(std::make_unique<QMenu>())
{
    setTitle(title);
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        if (delegate_)
            delegate_->menuWillOpen(*this);
    });
    connect(menu_.get(), &QMenu::aboutToHide, this, [this] {
        if (delegate_)
            delegate_->menuDidClose(*this);
    });
}

Menu::~Menu()
{
    // The delegate hears of no closing while the menu goes.
    delegate_ = nullptr;
    // The QMenu is destroyed as a member, before the QObject base would drop these connections, so
    // they are cut here by hand.
    menu_->disconnect(this);
}

QString Menu::title() const
{
    return menu_->title();
}

void Menu::setTitle(const QString& title)
{
    // QMenu takes a single & as a mnemonic mark and shows a doubled one as a plain character.
    menu_->setTitle(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
}

MenuItem* Menu::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

MenuItem* Menu::itemWithTag(int tag) const
{
    for (MenuItem* item : items_)
        if (item->tag() == tag)
            return item;
    return nullptr;
}

int Menu::indexOfItem(const MenuItem* item) const
{
    // Gives -1 for an item that is not in this menu.
    return int(items_.indexOf(item));
}

void Menu::addItem(MenuItem* item)
{
    insertItem(item, numberOfItems());
}

MenuItem* Menu::addItem(const QString& title, const QByteArray& action, const QString& keyEquivalent)
{
    auto* item = new MenuItem(title, action, keyEquivalent);
    addItem(item);
    return item;
}

void Menu::insertItem(MenuItem* item, int at)
{
    // This must come before the clamp, as the item may already be in this menu. Moving the first
    // of three items to index 3 leaves two, so the index becomes 2, the new end.
    if (Menu* previous = item->menu())
        previous->take(item);
    at = std::clamp(at, 0, numberOfItems());
    // Looked up before the list changes; a null action makes the QMenu append.
    QAction* before = at < numberOfItems() ? items_[at]->qAction() : nullptr;
    item->setParent(this);
    items_.insert(at, item);
    menu_->insertAction(before, item->qAction());
}

bool Menu::take(MenuItem* item)
{
    if (!items_.removeOne(item))
        return false;
    menu_->removeAction(item->qAction());
    item->setParent(nullptr);
    return true;
}

void Menu::removeItem(MenuItem* item)
{
    // Later: the item may be the one whose action runs now.
    if (take(item))
        item->deleteLater();
}

void Menu::removeAllItems()
{
    // Each item leaves the list at once, though its deletion waits for the event loop, so the loop
    // ends.
    while (!items_.isEmpty())
        removeItem(items_.last());
}

void Menu::popUp(MenuItem* positioningItem, const QPointF& location, QWidget* view)
{
    const QPoint global = view ? view->mapToGlobal(location.toPoint()) : location.toPoint();
    menu_->popup(global, positioningItem ? positioningItem->qAction() : nullptr);
}

void Menu::popUpContextMenu(Menu& menu, const Event& event, QWidget* view)
{
    // The location is in the coordinates of the event's window, so that window comes first. The
    // view's window stands in for a missing one, and without either the location is taken as
    // global.
    QWidget* window = event.window ? event.window.data() : view ? view->window() : nullptr;
    const QPoint global = window ? window->mapToGlobal(event.locationInWindow.toPoint()) : event.locationInWindow.toPoint();
    menu.menu_->popup(global);
}

void Menu::cancelTracking()
{
    menu_->hide();
}

bool Menu::isOpen() const
{
    return menu_->isVisible();
}

} // namespace velora::kit
