/*
 * Stands in for the queue player, with subjects for what it reports and lists for what it is told.
 * The test pushes values into the public subjects, and the code under test receives them through
 * the matching observables. In the other direction, the observers handed out append to shared
 * vectors, which the test reads. The two directions are not joined: writing an interval or a mode
 * is recorded but never comes back as a new value.
 */
#pragma once

#include "player/QueuePlayerProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/PublishSubject.h"
#include "rx/Rx.h"

namespace velora::test {

// A player whose desktops, Roll changes and status the test publishes; every other stream stays silent.
class FakeQueuePlayer final : public QueuePlayerProtocol {
public:
    // These subjects keep no last value, so the code under test has to subscribe before the test
    // publishes.
    rx::PublishSubject<QList<DesktopEntry>> desktopsSubject;
    rx::PublishSubject<RollChanges> changesSubject;
    rx::PublishSubject<PlayerStatus> statusSubject;
    // Silent until the test publishes; writes and requests are recorded.
    rx::PublishSubject<double> totalDurationSubject;
    rx::PublishSubject<double> intervalSubject;
    rx::PublishSubject<PlayerMode> playerModeSubject;
    rx::PublishSubject<RotateMode> rotateModeSubject;
    rx::PublishSubject<PaperState> paperStateSubject;
    // The lists are held by shared pointer so that const methods can hand them to observers, which
    // keep them alive even after the player is gone.
    std::shared_ptr<std::vector<double>> intervalWrites = std::make_shared<std::vector<double>>();
    std::shared_ptr<std::vector<PlayerMode>> playerModeWrites = std::make_shared<std::vector<PlayerMode>>();
    std::shared_ptr<std::vector<RotateMode>> rotateModeWrites = std::make_shared<std::vector<RotateMode>>();
    std::shared_ptr<std::vector<QVariantMap>> nexts = std::make_shared<std::vector<QVariantMap>>();
    std::shared_ptr<std::vector<QVariantMap>> toggles = std::make_shared<std::vector<QVariantMap>>();

    void publish(const QList<DesktopEntry>& entries) { desktopsSubject.onNext(entries); }

    rx::Observable<RollChanges> changes() const override { return changesSubject.asObservable(); }
    rx::Observable<QList<DesktopEntry>> desktops() const override { return desktopsSubject.asObservable(); }
    rx::Observable<PlayerStatus> playerStatus() const override { return statusSubject.asObservable(); }
    rx::Observable<double> totalDuration() const override { return totalDurationSubject.asObservable(); }
    rx::Observable<rx::Unit> wallpaperSet() const override { return rx::Observable<rx::Unit>::never(); }
    rx::ControlProperty<double> interval() const override { return recording(intervalSubject, intervalWrites); }
    rx::ControlProperty<PlayerMode> playerMode() const override { return recording(playerModeSubject, playerModeWrites); }
    rx::ControlProperty<RotateMode> rotateMode() const override { return recording(rotateModeSubject, rotateModeWrites); }
    // Both arguments are ignored: every caller listens to the same subject, so one published state
    // reaches them all.
    rx::Observable<PaperState> paperState(const QString&, const QString&) const override
    {
        return paperStateSubject.asObservable();
    }
    // Calling this records nothing yet. The entry is added each time the returned observer
    // receives a unit, with the metadata given here, so two units give two equal entries.
    rx::AnyObserver<rx::Unit> next(const QVariantMap& meta) const override { return recorder(nexts, meta); }
    rx::AnyObserver<rx::Unit> toggle(const QVariantMap& meta) const override { return recorder(toggles, meta); }

private:
    template<class T>
    static rx::ControlProperty<T> recording(const rx::PublishSubject<T>& values, std::shared_ptr<std::vector<T>> writes)
    {
        // Reads come from the subject and writes go to the list, so a test that wants a write
        // confirmed has to publish the value itself.
        return rx::ControlProperty<T>(values.asObservable(), rx::AnyObserver<T>(std::function<void(const T&)>(
                                                                  [writes](const T& value) { writes->push_back(value); })));
    }
    static rx::AnyObserver<rx::Unit> recorder(std::shared_ptr<std::vector<QVariantMap>> into, QVariantMap meta)
    {
        return rx::AnyObserver<rx::Unit>(
            std::function<void(const rx::Unit&)>([into, meta](const rx::Unit&) { into->push_back(meta); }));
    }
};

} // namespace velora::test
