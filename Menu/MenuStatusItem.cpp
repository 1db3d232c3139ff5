/*
 * Adapts the kit's tray item to MenuStatusItem, mostly by forwarding to item_; events gain the
 * Ctrl state, and moves() starts a watch on the icon for each subscriber.
 */
#include "MenuStatusItem.h"

#include "Menu/TrayIconMoves.h"
#include "rx/Rx.h"

#include <QGuiApplication>

namespace velora {

namespace {

class TrayStatusItem final : public MenuStatusItem {
public:
    TrayStatusItem() { item_.setToolTip(QStringLiteral("Velora")); }

    rx::Observable<MenuStatusEvent> events() const override
    {
        return item_.events().map([](const kit::StatusItemEvent& event) {
            // Asks for the keys held at this moment; keyboardModifiers() would give the state
            // known from the last input event this application received.
            return MenuStatusEvent{event, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier)};
        });
    }
    rx::Observable<bool> shown() const override { return item_.shown(); }
    std::optional<QRect> geometry() const override { return item_.geometry(); }
    rx::Observable<rx::Unit> moves() const override
    {
        return rx::Observable<rx::Unit>::create([](rx::AnyObserver<rx::Unit> observer) {
            auto watch = std::make_shared<TrayIconMoves>([observer] { observer.onNext(rx::Unit{}); });
            // The disposable holds the only lasting reference to the watch, so disposing of the
            // subscription destroys it.
            return rx::Disposable::create([watch]() mutable { watch.reset(); });
        });
    }
    void setImage(const QImage& image) override { item_.setImage(image); }
    void highlight(bool highlighted) override { item_.highlight(highlighted); }
    bool isHighlighted() const override { return item_.isHighlighted(); }
    void setContextMenu(kit::Menu* menu) override { item_.setContextMenu(menu); }

private:
    kit::StatusItem item_;
};

} // namespace

std::unique_ptr<MenuStatusItem> makeTrayStatusItem()
{
    return std::make_unique<TrayStatusItem>();
}

} // namespace velora
