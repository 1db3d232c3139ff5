/*
 * Builds a pop-up menu from a fixed table of names and seconds and passes the chosen seconds to
 * the player. The constructor turns each row into a menu item that carries its seconds and targets
 * this object; a choice comes back through didSelect, which reads the number from the sender. The
 * observer from open() asks the position provider for its widget at the moment of showing, and
 * does nothing if there is none.
 */
#include "RotateIntervalMenu.h"

#include "kit/Localized.h"
#include "kit/MenuItem.h"
#include "player/QueuePlayerProtocol.h"

#include <QWidget>

namespace velora {

std::vector<RotateIntervalMenu::RotateInterval> RotateIntervalMenu::entries()
{
    static const std::pair<const char*, double> table[] = {
        {"15 minutes", 900},   {"30 minutes", 1800}, {"1 hour", 3600},   {"6 hour", 21600},
        {"12 hours", 43200},   {"1 day", 86400},     {"1 week", 604800},
    };
    std::vector<RotateInterval> list;
    for (const auto& [key, seconds] : table)
        list.push_back({kit::localized(QString::fromLatin1(key)), seconds});
    return list;
}

RotateIntervalMenu::RotateIntervalMenu(std::shared_ptr<QueuePlayerProtocol> player,
                                       std::function<QWidget*()> positionProvider)
    : positionProvider_(std::move(positionProvider)), player_(std::move(player)), intervals_(entries())
{
    menu_.setDelegate(this);
    int position = 0;
    for (const auto& entry : intervals_) {
        // The action is given by name, so the text must stay the same as the slot's name.
        auto* item = new kit::MenuItem(entry.name, QByteArrayLiteral("didSelect"));
        item->setRepresentedObject(entry.interval);
        item->setTarget(this);
        menu_.insertItem(item, position++);
    }
}

RotateIntervalMenu::~RotateIntervalMenu()
{
    // Members are destroyed in reverse order, openedSubject_ before menu_; a menu still holding
    // this delegate could call into a subject that is gone.
    menu_.setDelegate(nullptr);
}

rx::AnyObserver<rx::Unit> RotateIntervalMenu::open()
{
    // The observer may outlive this object; the guarded pointer then turns it into a no-op.
    QPointer<RotateIntervalMenu> self(this);
    return rx::AnyObserver<rx::Unit>(std::function<void(const rx::Unit&)>([self](const rx::Unit&) {
        if (!self)
            return;
        QWidget* anchor = self->positionProvider_();
        if (!anchor)
            return;
        self->menu_.popUp(nullptr, QPointF(anchor->rect().right() + 1, anchor->rect().bottom() + 1), anchor);
    }));
}

void RotateIntervalMenu::didSelect(QObject* sender)
{
    const auto* menuItem = qobject_cast<kit::MenuItem*>(sender);
    const QVariant object = menuItem ? menuItem->representedObject() : QVariant();
    // A sender that is no menu item gives an invalid QVariant, which stops here too.
    if (object.typeId() != QMetaType::Double)
        return;
    player_->interval().asObserver().onNext(object.toDouble());
}

} // namespace velora
