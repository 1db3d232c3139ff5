#pragma once

#include "player/QueuePlayerProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/PublishSubject.h"
#include "rx/Rx.h"

namespace velora::test {

// A player whose desktops, Roll changes and status the test publishes; every other stream stays silent.
class FakeQueuePlayer final : public QueuePlayerProtocol {
public:
    rx::PublishSubject<QList<DesktopEntry>> desktopsSubject;
    rx::PublishSubject<RollChanges> changesSubject;
    rx::PublishSubject<PlayerStatus> statusSubject;

    void publish(const QList<DesktopEntry>& entries) { desktopsSubject.onNext(entries); }

    rx::Observable<RollChanges> changes() const override { return changesSubject.asObservable(); }
    rx::Observable<QList<DesktopEntry>> desktops() const override { return desktopsSubject.asObservable(); }
    rx::Observable<PlayerStatus> playerStatus() const override { return statusSubject.asObservable(); }
    rx::Observable<double> totalDuration() const override { return rx::Observable<double>::never(); }
    rx::Observable<rx::Unit> wallpaperSet() const override { return rx::Observable<rx::Unit>::never(); }
    rx::ControlProperty<double> interval() const override { return silent<double>(); }
    rx::ControlProperty<PlayerMode> playerMode() const override { return silent<PlayerMode>(); }
    rx::ControlProperty<RotateMode> rotateMode() const override { return silent<RotateMode>(); }
    // Every image's state, as the test sends it.
    rx::PublishSubject<PaperState> paperStateSubject;
    rx::Observable<PaperState> paperState(const QString&, const QString&) const override
    {
        return paperStateSubject.asObservable();
    }
    rx::AnyObserver<rx::Unit> next(const QVariantMap&) const override { return rx::PublishSubject<rx::Unit>().asObserver(); }
    rx::AnyObserver<rx::Unit> toggle(const QVariantMap&) const override { return rx::PublishSubject<rx::Unit>().asObserver(); }

private:
    template<class T>
    static rx::ControlProperty<T> silent()
    {
        return rx::ControlProperty<T>(rx::Observable<T>::never(), rx::PublishSubject<T>().asObserver());
    }
};

} // namespace velora::test
