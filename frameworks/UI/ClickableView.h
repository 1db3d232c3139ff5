#pragma once

#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QWidget>

namespace velora {

// A view that reports each left click released over it. Subclasses give its intrinsic size
// (sizeHint).
class ClickableView : public QWidget {
    Q_OBJECT
public:
    explicit ClickableView(QWidget* parent = nullptr);
    ~ClickableView() override;

    rx::Observable<rx::Unit> click() const { return clicks_.asObservable(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    rx::PublishSubject<rx::Unit> clicks_;
    bool pressed_ = false;
};

} // namespace velora
