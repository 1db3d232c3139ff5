#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <memory>

class QMenu;
class QWidget;

namespace velora::kit {

class Menu;
class MenuItem;
struct Event;

// Hears when a menu opens and closes. Closing comes before the chosen item's action.
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    virtual void menuWillOpen(Menu&) {}
    virtual void menuDidClose(Menu&) {}
};

// A menu over a QMenu. It owns its items. Pop-ups never block: they return at once and the
// choice arrives later through the item's action.
class Menu : public QObject {
    Q_OBJECT
public:
    explicit Menu(const QString& title = {});
    ~Menu() override;

    QString title() const;
    void setTitle(const QString& title);

    const QList<MenuItem*>& items() const { return items_; }
    int numberOfItems() const { return int(items_.size()); }
    MenuItem* itemAt(int index) const;
    MenuItem* itemWithTag(int tag) const;
    int indexOfItem(const MenuItem* item) const;
    void addItem(MenuItem* item);
    // An index past the end appends.
    void insertItem(MenuItem* item, int at);
    // Convenience: a new item with the title, action and key equivalent, appended.
    MenuItem* addItem(const QString& title, const QByteArray& action, const QString& keyEquivalent = {});
    // Deletes the item; inserting it into another menu moves it instead.
    void removeItem(MenuItem* item);
    void removeAllItems();

    // Not owned; cleared when it is deleted through clearing it here.
    MenuDelegate* delegate() const { return delegate_; }
    void setDelegate(MenuDelegate* delegate) { delegate_ = delegate; }

    // Opens with its top-left at `location` in `view`'s coordinates (global ones without a view);
    // with a positioning item, that item is placed at the location.
    void popUp(MenuItem* positioningItem, const QPointF& location, QWidget* view);
    // Opens where the event happened.
    static void popUpContextMenu(Menu& menu, const Event& event, QWidget* view);
    void cancelTracking();
    bool isOpen() const;

    QMenu* qMenu() const { return menu_.get(); }

private:
    bool take(MenuItem* item);

    std::unique_ptr<QMenu> menu_;
    QList<MenuItem*> items_;
    MenuDelegate* delegate_ = nullptr;
};

} // namespace velora::kit
