/*
 * Wraps a QAction and keeps the plain title, the key equivalent and the three-way state itself,
 * since the QAction holds them in a changed form. When the QAction triggers, the item emits its
 * own signal and then sends its action through the application. Ownership follows QObject
 * parentage: an item is the child of its menu, and a submenu the child of its item.
 */
#include "MenuItem.h"

#include "kit/Application.h"
#include "kit/Menu.h"

#include <QAction>
#include <QMenu>

namespace velora::kit {

namespace {
// QAction reads '&' as a shortcut mark and a tab as the start of the shortcut text.
QString actionText(QString title)
{
    return title.replace(QLatin1Char('&'), QLatin1String("&&")).replace(QLatin1Char('\t'), QLatin1Char(' '));
}
} // namespace

MenuItem::MenuItem(const QString& title, const QByteArray& action, const QString& keyEquivalent)
    : action__(new QAction(this)), action_(action)
{
    setTitle(title);
    setKeyEquivalent(keyEquivalent);
    // The action and target are read at trigger time, so later setAction and setTarget calls need
    // no reconnecting. An item with an empty action just emits the signal.
    connect(action__, &QAction::triggered, this, [this] {
        emit triggered();
        if (!action_.isEmpty())
            Application::shared().sendAction(action_, target_, this);
    });
}

MenuItem::~MenuItem() = default;

MenuItem* MenuItem::separator()
{
    auto* item = new MenuItem;
    item->action__->setSeparator(true);
    return item;
}

void MenuItem::setTitle(const QString& title)
{
    title_ = title;
    action__->setText(actionText(title));
}

void MenuItem::setKeyEquivalent(const QString& key)
{
    keyEquivalent_ = key;
    if (key.isEmpty()) {
        action__->setShortcut({});
        return;
    }
    // Only the first character counts: "s" gives Control+S and "S" gives Control+Shift+S. Qt's key
    // codes for Latin letters are their upper-case code points, hence toUpper below.
    const QChar character = key.at(0);
    Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
    if (character.isUpper())
        modifiers |= Qt::ShiftModifier;
    action__->setShortcut(QKeySequence(QKeyCombination(modifiers, Qt::Key(character.toUpper().unicode()))));
    action__->setShortcutContext(Qt::ApplicationShortcut);
}

QIcon MenuItem::image() const
{
    return action__->icon();
}

void MenuItem::setImage(const QIcon& image)
{
    action__->setIcon(image);
}

bool MenuItem::isEnabled() const
{
    return enabled_;
}

void MenuItem::setEnabled(bool enabled)
{
    enabled_ = enabled;
    action__->setEnabled(enabled);
}

bool MenuItem::isHidden() const
{
    return !action__->isVisible();
}

void MenuItem::setHidden(bool hidden)
{
    action__->setVisible(!hidden);
}

void MenuItem::setState(int state)
{
    // Reduces any number to its sign, so 5 is stored as 1 and -3 as -1. The QAction knows only
    // checked or not, so the mixed state can be read back from state_ alone.
    state_ = state > 0 ? 1 : state < 0 ? -1 : 0;
    action__->setCheckable(state_ != 0);
    action__->setChecked(state_ != 0);
}

bool MenuItem::isSeparatorItem() const
{
    return action__->isSeparator();
}

void MenuItem::setSubmenu(Menu* submenu)
{
    // A former submenu is deleted only while it is still this item's child; one that has since
    // been given another parent is left alone.
    if (submenu_ && submenu_->parent() == this)
        delete submenu_.data();
    submenu_ = submenu;
    if (submenu) {
        submenu->setParent(this);
        action__->setMenu(submenu->qMenu());
    } else {
        action__->setMenu(nullptr);
    }
}

Menu* MenuItem::menu() const
{
    // Inserting an item makes the menu its parent; without a parent the cast gives null.
    return qobject_cast<Menu*>(parent());
}

} // namespace velora::kit
