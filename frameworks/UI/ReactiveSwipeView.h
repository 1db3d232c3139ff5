#pragma once

#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QWidget>

namespace velora {

// Turns horizontal scrolls over it into swipes: one per touchpad gesture whose horizontal
// travel passes 50 px and exceeds its vertical travel (its momentum adds nothing), and one per
// horizontal notch of a wheel without phases. Travel to the left is a left swipe.
class ReactiveSwipeView : public QWidget {
    Q_OBJECT
public:
    static constexpr double threshold = 50;

    explicit ReactiveSwipeView(QWidget* parent = nullptr);
    ~ReactiveSwipeView() override;

    rx::Observable<rx::Unit> swipeLeft() const { return left_.asObservable(); }
    rx::Observable<rx::Unit> swipeRight() const { return right_.asObservable(); }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void swipe(double dx);

    QPointF travel_;
    bool swiped_ = false;
    rx::PublishSubject<rx::Unit> left_;
    rx::PublishSubject<rx::Unit> right_;
};

} // namespace velora
