#pragma once

#include "UI/ColoredView.h"
#include "kit/Responder.h"
#include "kit/ViewFrame.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <functional>

namespace velora {

// The preview's background: takes the focus, turns the arrow keys into left and right requests
// and keeps every click on it to itself. It places its subviews with the layout it is given.
class ImagePreviewView : public ColoredView, public kit::Responder, public kit::SelfLayout {
    Q_OBJECT
public:
    explicit ImagePreviewView(QWidget* parent = nullptr);

    rx::Observable<rx::Unit> left() const { return left_.asObservable(); }
    rx::Observable<rx::Unit> right() const { return right_.asObservable(); }
    rx::Observable<rx::Unit> click() const { return click_.asObservable(); }

    void setLayout(std::function<void()> layout);

    bool moveLeft() override;
    bool moveRight() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void layout() override;

private:
    rx::PublishSubject<rx::Unit> left_;
    rx::PublishSubject<rx::Unit> right_;
    rx::PublishSubject<rx::Unit> click_;
    std::function<void()> layout_;
};

} // namespace velora
