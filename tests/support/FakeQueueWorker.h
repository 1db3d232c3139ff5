/*
 * Stands in for the player and the queue service as one object, so code that needs both can be
 * given the same instance. Values flow out through the public subjects, and next, toggle and
 * single-image removals flow into shared lists when their observers are sent a unit. The rest of
 * both interfaces is inert: reads never emit or complete, and writes go to subjects nobody listens
 * to.
 */
#pragma once

#include "player/QueuePlayerProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/PublishSubject.h"
#include "rx/Rx.h"

#include <memory>
#include <vector>

namespace velora::test {

// The player (the queue worker) as the tray panel sees it: the test publishes the Roll, the status, the pictures set
// and their download state; next, toggle, interval writes and removals are recorded with their
// metadata.
class FakeQueueWorker final : public QueuePlayerProtocol, public QueueServiceProtocol {
public:
    rx::PublishSubject<RollChanges> changesSubject;
    rx::PublishSubject<PlayerStatus> statusSubject;
    rx::PublishSubject<rx::Unit> wallpaperSetSubject;
    // Every image shares this state, and a new subscriber gets the latest one at once, which is
    // inProgress until the test changes it.
    rx::BehaviorSubject<PaperState> paper{PaperState::inProgress};
    // A subject and not a list: a write made before the test subscribes here is lost.
    rx::PublishSubject<double> intervalWrites;
    std::shared_ptr<std::vector<QVariantMap>> nexts = std::make_shared<std::vector<QVariantMap>>();
    std::shared_ptr<std::vector<QVariantMap>> toggles = std::make_shared<std::vector<QVariantMap>>();
    // Each with "id": "<collection>/<image>".
    std::shared_ptr<std::vector<QVariantMap>> removes = std::make_shared<std::vector<QVariantMap>>();

    rx::Observable<RollChanges> changes() const override { return changesSubject.asObservable(); }
    rx::Observable<QList<DesktopEntry>> desktops() const override { return rx::Observable<QList<DesktopEntry>>::never(); }
    rx::Observable<PlayerStatus> playerStatus() const override { return statusSubject.asObservable(); }
    rx::Observable<double> totalDuration() const override { return rx::Observable<double>::never(); }
    rx::Observable<rx::Unit> wallpaperSet() const override { return wallpaperSetSubject.asObservable(); }
    rx::ControlProperty<double> interval() const override
    {
        // The reading side never emits, so code under test gets no interval from here, not even
        // one it has just written.
        return rx::ControlProperty<double>(rx::Observable<double>::never(), intervalWrites.asObserver());
    }
    rx::ControlProperty<PlayerMode> playerMode() const override { return silent<PlayerMode>(); }
    rx::ControlProperty<RotateMode> rotateMode() const override { return silent<RotateMode>(); }
    rx::Observable<PaperState> paperState(const QString&, const QString&) const override { return paper.asObservable(); }
    rx::AnyObserver<rx::Unit> next(const QVariantMap& meta) const override { return recorder(nexts, meta); }
    rx::AnyObserver<rx::Unit> toggle(const QVariantMap& meta) const override { return recorder(toggles, meta); }

    rx::AnyObserver<QString> set(const QString&, const QString&, const QVariantMap&) const override
    {
        // The screen sent to this observer is dropped; no list keeps it.
        return rx::PublishSubject<QString>().asObserver();
    }
    rx::Observable<Existence> status(const QString&, std::optional<bool>) const override { return rx::Observable<Existence>::never(); }
    rx::AnyObserver<rx::Unit> appendLiked(const QString&, std::optional<bool>, const QVariantMap&) const override { return none(); }
    // Removals for a whole collection leave no trace in removes; only removeImgId records there.
    rx::AnyObserver<rx::Unit> removeLiked(const QString&, std::optional<bool>, const QVariantMap&) const override { return none(); }
    rx::Observable<bool> exists(const QString&, const QString&) const override { return rx::Observable<bool>::never(); }
    rx::AnyObserver<rx::Unit> appendImgId(const QString&, const QString&, const QVariantMap&) const override { return none(); }
    rx::AnyObserver<rx::Unit> removeImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override
    {
        QVariantMap request = meta;
        // Collection "c1" and image "i2" give "c1/i2". The insert replaces any "id" already in the
        // metadata, and works on a copy, so the caller's map is untouched.
        request.insert(QStringLiteral("id"), clnId + QLatin1Char('/') + imgId);
        return recorder(removes, request);
    }

private:
    // The metadata is fixed when the observer is made, and one entry is added for each unit it
    // receives. The shared pointer keeps the list alive as long as the observer.
    static rx::AnyObserver<rx::Unit> recorder(std::shared_ptr<std::vector<QVariantMap>> into, QVariantMap meta)
    {
        return rx::AnyObserver<rx::Unit>(
            std::function<void(const rx::Unit&)>([into, meta](const rx::Unit&) { into->push_back(meta); }));
    }
    // The subject is new and has no subscribers, so whatever the observer is sent reaches nobody.
    static rx::AnyObserver<rx::Unit> none() { return rx::PublishSubject<rx::Unit>().asObserver(); }
    template<class T>
    static rx::ControlProperty<T> silent()
    {
        // Lets a caller bind to a mode that neither reports a value nor keeps one written to it.
        return rx::ControlProperty<T>(rx::Observable<T>::never(), rx::PublishSubject<T>().asObserver());
    }
};

} // namespace velora::test
