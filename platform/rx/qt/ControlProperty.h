#pragma once

#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/qt/Binder.h"

#include <QObject>
#include <QPointer>

namespace velora::rx {

// A two-way binding point of a control: a stream of its current values and a sink for new ones.
template<class T>
class ControlProperty {
public:
    ControlProperty(Observable<T> values, AnyObserver<T> valueSink) : values_(std::move(values)), sink_(std::move(valueSink)) {}

    Observable<T> asObservable() const { return values_; }
    AnyObserver<T> asObserver() const { return sink_; }
    operator AnyObserver<T>() const { return sink_; }
    void onNext(const T& value) const { sink_.onNext(value); }

private:
    Observable<T> values_;
    AnyObserver<T> sink_;
};

// The control property of a Qt object's value: each subscriber gets the current value, then the
// value after every `changed` signal, and completion when the object is destroyed; values
// written go through `setter` on the main thread. Subscribe on the object's thread.
template<class C, class Signal, class Getter, class Setter>
    requires std::derived_from<C, QObject>
auto controlProperty(C* control, Signal changed, Getter getter, Setter setter)
{
    using T = detail::ResultOf<Getter, C&>;
    auto values = Observable<T>::create([control = QPointer<C>(control), changed, getter](AnyObserver<T> observer) {
        if (!control) {
            observer.onCompleted();
            return Disposable();
        }
        observer.onNext(getter(*control));
        const auto onChange = QObject::connect(control.data(), changed, control.data(), [control, getter, observer] {
            if (control)
                observer.onNext(getter(*control));
        });
        const auto onDestroyed = QObject::connect(control.data(), &QObject::destroyed, [observer] { observer.onCompleted(); });
        return Disposable::create([onChange, onDestroyed] {
            QObject::disconnect(onChange);
            QObject::disconnect(onDestroyed);
        });
    });
    return ControlProperty<T>(std::move(values), Binder<T>(control, std::move(setter)));
}

} // namespace velora::rx
