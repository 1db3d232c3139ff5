/*
 * Pops up a menu of sharing services beside a rectangle and runs the one picked. show() lets the
 * delegate change the proposed list, fills the menu and opens it. The choice and the closing
 * arrive separately, and chosen_ ties them together so that the delegate hears of a dismissal only
 * when nothing was picked. services_ keeps the services alive, as the menu entries hold weak
 * references.
 */
#include "SharingServicePicker.h"

#include "kit/MenuItem.h"
#include "kit/SharingService.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace velora::kit {

SharingServicePicker::SharingServicePicker(QList<QVariant> items) : items_(std::move(items))
{
    menu_.setDelegate(this);
}

SharingServicePicker::~SharingServicePicker()
{
    // The menu is a member and outlives this body, so it must not call back into a picker that is
    // being destroyed.
    menu_.setDelegate(nullptr);
}

void SharingServicePicker::show(const QRect& rect, QWidget* view, RectEdge preferredEdge)
{
    QList<std::shared_ptr<SharingService>> proposed{SharingService::named(SharingService::Name::ComposeEmail),
                                                    SharingService::named(SharingService::Name::OpenInBrowser)};
    services_ = delegate_ ? delegate_->sharingServicesForItems(*this, items_, proposed) : proposed;
    menu_.removeAllItems();
    for (const auto& service : services_) {
        // The list may come from the delegate, so null entries are tolerated.
        if (!service)
            continue;
        MenuItem* item = menu_.addItem(service->title(), {});
        item->setImage(service->image());
        connect(item, &MenuItem::triggered, this, [this, weak = std::weak_ptr<SharingService>(service)] {
            if (auto chosen = weak.lock())
                choose(chosen);
        });
    }
    chosen_ = false;
    view_ = view;
    // With a view the rectangle is in its coordinates; without one it is taken as global already.
    const QRect anchor = view ? QRect(view->mapToGlobal(rect.topLeft()), rect.size()) : rect;
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    // The anchor's centre may lie off every screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect frame = popupFrame(anchor, menu_.qMenu()->sizeHint(), preferredEdge, screen->availableGeometry());
    menu_.popUp(nullptr, frame.topLeft(), nullptr);
}

void SharingServicePicker::close()
{
    menu_.cancelTracking();
}

bool SharingServicePicker::isShown() const
{
    return menu_.isOpen();
}

void SharingServicePicker::menuDidClose(Menu&)
{
    // A choice follows the closing in the same turn of the event loop; dismissal has none.
    QMetaObject::invokeMethod(this, [this] {
        if (!chosen_ && delegate_)
            delegate_->didChooseSharingService(*this, nullptr);
    }, Qt::QueuedConnection);
}

void SharingServicePicker::choose(const std::shared_ptr<SharingService>& service)
{
    chosen_ = true;
    if (delegate_) {
        // The delegate hears of the choice before the service runs, so it can still set the
        // subject, say.
        delegate_->didChooseSharingService(*this, service.get());
        // A null answer leaves the delegate the service already has.
        if (SharingServiceDelegate* serviceDelegate = delegate_->delegateForSharingService(*this, *service))
            service->setDelegate(serviceDelegate);
    }
    const auto failure = service->perform(items_);
    if (!failure)
        return;
    auto* message = new QMessageBox(QMessageBox::Warning, service->title(), failure->text, QMessageBox::Ok,
                                    view_ ? view_->window() : nullptr);
    message->setObjectName(QStringLiteral("sharingFailure"));
    message->setInformativeText(failure->detail);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // show() returns at once, so the box has to delete itself when closed.
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->setWindowModality(Qt::WindowModal);
    message->show();
}

} // namespace velora::kit
