#pragma once

#include "UI/ScrollView.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QPointF>

namespace velora {

// A scroll view whose scrolling comes as streams.
class ReactiveScrollView : public ScrollView {
    Q_OBJECT
public:
    explicit ReactiveScrollView(QWidget* parent = nullptr);

    class Reactive {
    public:
        // One element per finished user scroll.
        rx::Observable<rx::Unit> didEndScroll() const;
        // The current offset, then every change of it.
        rx::Observable<QPointF> contentOffset() const;

    private:
        friend class ReactiveScrollView;
        explicit Reactive(ReactiveScrollView& view) : view_(view) {}
        ReactiveScrollView& view_;
    };
    Reactive rx() { return Reactive(*this); }
};

} // namespace velora
