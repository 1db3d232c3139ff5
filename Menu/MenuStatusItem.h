#pragma once

#include "kit/StatusItem.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QImage>
#include <QRect>
#include <memory>
#include <optional>

namespace velora {

namespace kit {
class Menu;
}

// A click or activation of the tray item, with whether Ctrl (our Command) was held.
struct MenuStatusEvent {
    kit::StatusItemEvent event;
    bool command = false;
};

// The tray item as the menu controller uses it: events in, icon, highlight and the right-click
// menu out.
class MenuStatusItem {
public:
    virtual ~MenuStatusItem() = default;
    virtual rx::Observable<MenuStatusEvent> events() const = 0;
    // Whether a tray host shows the item: now, then each change.
    virtual rx::Observable<bool> shown() const = 0;
    // The icon's place on screen, when the host tells it.
    virtual std::optional<QRect> geometry() const = 0;
    // While subscribed, each time the host may have moved the icon.
    virtual rx::Observable<rx::Unit> moves() const = 0;
    virtual void setImage(const QImage& image) = 0;
    virtual void highlight(bool highlighted) = 0;
    virtual bool isHighlighted() const = 0;
    // Not owned; the item forgets a menu that is deleted.
    virtual void setContextMenu(kit::Menu* menu) = 0;
};

// Over the kit's tray item; the keyboard is read when each event arrives.
std::unique_ptr<MenuStatusItem> makeTrayStatusItem();

} // namespace velora
