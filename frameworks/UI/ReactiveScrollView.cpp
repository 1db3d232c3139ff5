/*
 * Wraps the scroll view's Qt signals as streams in which each subscription makes its own
 * connections and drops them when disposed. didEndScroll() and contentOffset() differ in the
 * signal, in what is read from the view and in whether a first value is sent at once.
 */
#include "ReactiveScrollView.h"

#include <QPointer>

namespace velora {

namespace {

// Each emission of `signal` while both the subscription and the view live; completes when the
// view goes.
template<class T, class Signal, class Read>
rx::Observable<T> signalStream(ReactiveScrollView& view, Signal signal, Read read, bool startWithCurrent)
{
    // Only a QPointer is kept, so a stream may outlive the view; subscribing after that completes
    // at once.
    return rx::Observable<T>::create([target = QPointer<ReactiveScrollView>(&view), signal, read,
                                      startWithCurrent](rx::AnyObserver<T> observer) {
        if (!target) {
            observer.onCompleted();
            return rx::Disposable();
        }
        if (startWithCurrent)
            observer.onNext(read(*target));
        const auto onSignal = QObject::connect(target.data(), signal, target.data(), [target, read, observer] {
            if (target)
                observer.onNext(read(*target));
        });
        // The view is already being torn down when this runs, so the handler touches only the
        // observer.
        const auto onDestroyed = QObject::connect(target.data(), &QObject::destroyed, [observer] { observer.onCompleted(); });
        return rx::Disposable::create([onSignal, onDestroyed] {
            QObject::disconnect(onSignal);
            QObject::disconnect(onDestroyed);
        });
    });
}

} // namespace

ReactiveScrollView::ReactiveScrollView(QWidget* parent) : ScrollView(parent) {}

rx::Observable<rx::Unit> ReactiveScrollView::Reactive::didEndScroll() const
{
    return signalStream<rx::Unit>(view_, &kit::ScrollView::didEndScroll, [](ReactiveScrollView&) { return rx::Unit{}; },
                                  false);
}

rx::Observable<QPointF> ReactiveScrollView::Reactive::contentOffset() const
{
    // The offset has a value at any moment, so a subscriber gets the current one without waiting
    // for a scroll.
    return signalStream<QPointF>(view_, &kit::ScrollView::didScroll,
                                 [](ReactiveScrollView& view) { return view.contentOffset(); }, true);
}

} // namespace velora
