/*
 * Puts one icon in the desktop's tray through either of two backends and moves it when the tray
 * hosts change. The setters store each value and pass it to the backend that is alive; a newly
 * made backend gets the stored values from showOnBus() or showInTray(). For this reason a new
 * property must be handled both in its setter and in those two methods. User actions from either
 * backend leave through send() as one stream of events.
 */
#include "StatusItem.h"

#include "foundation/Console.h"
#include "foundation/Milestone.h"
#include "kit/EventTime.h"
#include "kit/Menu.h"
#include "kit/StatusNotifierItem.h"
#include "kit/TrayHostWatcher.h"

#include <QCursor>
#include <QDBusConnection>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace velora::kit {

namespace {

QIcon iconOf(const QImage& image)
{
    if (!image.isNull())
        return QIcon(QPixmap::fromImage(image));
    // An embedded icon needs something to draw.
    QPixmap blank(22, 22);
    // A new pixmap has undefined contents until it is filled.
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

StatusItem::StatusItem(QObject* parent)
    : QObject(parent), hosts_(std::make_unique<TrayHostWatcher>(QDBusConnection::sessionBus()))
{
    // Connected before the first choice so that a later answer from the bus is followed; the
    // direct call covers an answer already there.
    connect(hosts_.get(), &TrayHostWatcher::changed, this, &StatusItem::chooseBackend);
    chooseBackend();
}

StatusItem::~StatusItem()
{
    events_.onCompleted();
}

void StatusItem::chooseBackend()
{
    // An embedded icon shown before the bus answers could give way to the bus item at once.
    if (!hosts_->statusNotifierKnown())
        return;
    const Backend wanted = hosts_->statusNotifierHostRegistered() ? Backend::StatusNotifier
                           : hosts_->xembedTrayPresent()          ? Backend::SystemTray
                                                                  : Backend::None;
    const Backend before = backend_;
    // A host that stays keeps the item it shows; one on the bus that restarts is registered
    // with again by the item itself.
    if (wanted != backend_) {
        // The old backend goes before the new one is made, so two icons never show together.
        // backend_ stays None unless one of the show methods sets it.
        notifierItem_.reset();
        trayIcon_.reset();
        backend_ = Backend::None;
        // When registering on the bus fails, an embedded tray still serves if there is one.
        if (!(wanted == Backend::StatusNotifier && showOnBus()) && hosts_->xembedTrayPresent())
            showInTray();
    }
    const bool first = !chosen_;
    chosen_ = true;
    // The first choice is reported even when it is None, later ones only when the backend differs.
    if (!first && backend_ == before)
        return;
    if (backend_ == Backend::None) {
        console(QStringLiteral("Status item: no tray host on this desktop, the item is not shown"));
    } else {
        if (!first && before == Backend::None)
            console(QStringLiteral("Status item: a tray host came, the item is shown"));
        milestone("tray");
    }
    const bool shown = backend_ != Backend::None;
    // A move from the bus to an embedded tray keeps the value true, so subscribers hear nothing of
    // it.
    if (shown_.value() != shown)
        shown_.onNext(shown);
}

bool StatusItem::showOnBus()
{
    notifierItem_ = std::make_unique<StatusNotifierItem>(
        QDBusConnection::SessionBus, [this](const QPoint& point) { send(StatusItemEvent::Type::Activate, point); });
    // Registration is tried in the constructor, so its result can be read right away. On failure
    // backend_ is left untouched for the caller's fallback.
    if (!notifierItem_->isRegistered()) {
        notifierItem_.reset();
        return false;
    }
    backend_ = Backend::StatusNotifier;
    notifierItem_->setImage(image_);
    notifierItem_->setToolTipText(toolTip_);
    notifierItem_->setActive(visible_);
    notifierItem_->setContextMenu(contextMenu_);
    return true;
}

void StatusItem::showInTray()
{
    backend_ = Backend::SystemTray;
    trayIcon_ = std::make_unique<QSystemTrayIcon>(iconOf(image_));
    // Only a plain click is passed on. The signal carries no position, so the cursor's is used.
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            send(StatusItemEvent::Type::LeftMouseDown, QCursor::pos());
    });
    trayIcon_->setToolTip(toolTip_.toHtmlEscaped());
    trayIcon_->setContextMenu(contextMenu_ ? contextMenu_->qMenu() : nullptr);
    // Comes last, so the icon appears with its tooltip and menu in place.
    trayIcon_->setVisible(visible_);
}

void StatusItem::setVisible(bool visible)
{
    visible_ = visible;
    if (notifierItem_)
        notifierItem_->setActive(visible);
    if (trayIcon_)
        trayIcon_->setVisible(visible);
}

void StatusItem::setImage(const QImage& image)
{
    image_ = image;
    if (notifierItem_)
        notifierItem_->setImage(image);
    if (trayIcon_)
        trayIcon_->setIcon(iconOf(image));
}

void StatusItem::setToolTip(const QString& text)
{
    toolTip_ = text;
    if (notifierItem_)
        notifierItem_->setToolTipText(text);
    if (trayIcon_)
        trayIcon_->setToolTip(text.toHtmlEscaped());
}

void StatusItem::setContextMenu(Menu* menu)
{
    // Held through a guarded pointer: a menu deleted by its owner reads as null when a later
    // backend is set up.
    contextMenu_ = menu;
    if (notifierItem_)
        notifierItem_->setContextMenu(menu);
    if (trayIcon_)
        trayIcon_->setContextMenu(menu ? menu->qMenu() : nullptr);
}

// Only the embedded icon can tell its place; an empty rectangle from it counts as unknown, and so
// does the bus backend.
std::optional<QRect> StatusItem::geometry() const
{
    if (trayIcon_) {
        const QRect rect = trayIcon_->geometry();
        if (rect.isValid() && !rect.isEmpty())
            return rect;
    }
    return std::nullopt;
}

QString StatusItem::serviceName() const
{
    return notifierItem_ ? notifierItem_->serviceName() : QString();
}

void StatusItem::send(StatusItemEvent::Type type, const QPoint& point)
{
    events_.onNext({type, point, eventTimeNow()});
}

} // namespace velora::kit
