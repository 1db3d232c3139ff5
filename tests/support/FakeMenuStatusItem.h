/*
 * Stands in for the tray item so that a test can drive it and look at it from outside. Everything
 * lives in one State held through a shared pointer: the test keeps its own handle, sends events or
 * moves through the subjects, and reads back what the code under test has set.
 */
#pragma once

#include "Menu/MenuStatusItem.h"
#include "kit/Menu.h"
#include "rx/BehaviorSubject.h"
#include "rx/PublishSubject.h"

#include <QPointer>

namespace velora::test {

// A tray item whose clicks the test sends; it records the icon, the highlight and the menu.
class FakeMenuStatusItem final : public MenuStatusItem {
public:
    struct State {
        rx::PublishSubject<MenuStatusEvent> events;
        // Starts as true and replays the latest value, so a new subscriber hears at once; events
        // and moves reach only those already subscribed.
        rx::BehaviorSubject<bool> shown{true};
        std::optional<QRect> geometry;
        rx::PublishSubject<rx::Unit> moves;
        QImage image;
        // Goes up on every setImage, even when the same image is set again.
        int imagesSet = 0;
        bool highlighted = false;
        // Becomes null by itself if the menu is destroyed.
        QPointer<kit::Menu> contextMenu;
    };

    explicit FakeMenuStatusItem(std::shared_ptr<State> state) : state_(std::move(state)) {}

    rx::Observable<MenuStatusEvent> events() const override { return state_->events.asObservable(); }
    rx::Observable<bool> shown() const override { return state_->shown.asObservable(); }
    std::optional<QRect> geometry() const override { return state_->geometry; }
    rx::Observable<rx::Unit> moves() const override { return state_->moves.asObservable(); }
    void setImage(const QImage& image) override
    {
        state_->image = image;
        ++state_->imagesSet;
    }
    void highlight(bool highlighted) override { state_->highlighted = highlighted; }
    bool isHighlighted() const override { return state_->highlighted; }
    void setContextMenu(kit::Menu* menu) override { state_->contextMenu = menu; }

private:
    std::shared_ptr<State> state_;
};

} // namespace velora::test
