#pragma once

#include "Compendo/ComponentModel.h"
#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

namespace velora {

// Where a view sits: a frame in the coordinates of `superview`, which may be gone by the time
// the value is read.
struct Placement {
    QRectF frame;
    QPointer<QObject> superview;
};

// A pass-through over one subject without replay: what goes into `in` reaches only the
// subscribers of `out` connected at that moment.
template<class T>
class RollRelay {
    rx::PublishSubject<T> subject_;

public:
    RollRelay() : in(subject_.asObserver()), out(subject_.asObservable()) {}
    rx::AnyObserver<T> in;
    rx::Observable<T> out;
};

// The top of the Roll screen: title, play state, times, the two player buttons, and the relays
// through which the header view, the sections and the screen agree on the settings panel.
class RollViewModelHeader {
public:
    virtual ~RollViewModelHeader() = default;

    virtual rx::Observable<ComponentModel> componentModel() const = 0;
    virtual const RollRelay<bool>& compressSettings() const = 0;
    virtual const RollRelay<bool>& settingsViewCompressed() const = 0;
    virtual const RollRelay<Placement>& settingsButtonResizedPlacement() const = 0;
    virtual const RollRelay<Placement>& settingsButtonCompressedPlacement() const = 0;
    virtual rx::AnyObserver<rx::Unit> nextSetOfItems() const = 0;
    virtual rx::AnyObserver<rx::Unit> togglePlayPause() const = 0;
    // On the player's thread.
    virtual rx::Observable<bool> isQueuePlaying() const = 0;
    // Whether the screen shows: the time left ticks only while it does.
    virtual rx::AnyObserver<bool> isShown() const = 0;
    // On the main thread.
    virtual rx::Observable<QString> remainigTime() const = 0;
    virtual rx::Observable<QString> totalTime() const = 0;
};

} // namespace velora
