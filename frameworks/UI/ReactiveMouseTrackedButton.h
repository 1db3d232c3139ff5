#pragma once

#include "kit/Button.h"
#include "kit/Event.h"
#include "rx/PublishSubject.h"

namespace velora {

// A button that covers a tile and reports the mouse around it: presses outside it anywhere in
// the application, presses and releases on it, and how each release on it ended.
class ReactiveMouseTrackedButton : public kit::Button {
    Q_OBJECT
public:
    // A release of a press that began on the button: over it, or away from it.
    enum class MouseUpEvent { releasedInside, releasedOutside };

    explicit ReactiveMouseTrackedButton(QWidget* parent = nullptr);
    ~ReactiveMouseTrackedButton() override;

    rx::Observable<kit::Event> mouseDownOutside() const { return downOutside_.asObservable(); }
    rx::Observable<kit::Event> mouseDownInside() const { return downInside_.asObservable(); }
    rx::Observable<kit::Event> mouseUpInside() const { return upInside_.asObservable(); }
    rx::Observable<MouseUpEvent> mouseUpEvent() const { return upEvent_.asObservable(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    rx::PublishSubject<kit::Event> downOutside_;
    rx::PublishSubject<kit::Event> downInside_;
    rx::PublishSubject<kit::Event> upInside_;
    rx::PublishSubject<MouseUpEvent> upEvent_;
};

} // namespace velora
