#pragma once

#include "data/Repository/RepositoryProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/PublishSubject.h"
#include "rx/ReplaySubject.h"

#include <map>
#include <vector>

namespace velora::test {

// A repository the test feeds: favourites and one collection replay the latest event, every force
// signal is counted, every like request recorded, and `exists` answers the test's flag.
class FakeRepository final : public RepositoryProtocol {
public:
    Events<std::vector<Section>> sections(Signal) const override { return Events<std::vector<Section>>::never(); }
    Events<std::vector<PreviewSegment>> categories(Signal) const override
    {
        return Events<std::vector<PreviewSegment>>::never();
    }
    Events<std::vector<Collection>> favorites(Signal force) const override
    {
        return counted(favoritesSubject.asObservable(), force);
    }
    Events<Image> image(const QString&, bool, Signal) const override { return Events<Image>::never(); }
    Events<Category> category(const QString&, bool, Signal) const override { return Events<Category>::never(); }
    Events<Collection> collection(const QString&, bool, Signal force) const override
    {
        return counted(collectionSubject.asObservable(), force);
    }
    Events<Section> section(const QString&, bool, Signal) const override { return Events<Section>::never(); }

    rx::AnyObserver<bool> like(const QString& clnId) const override
    {
        return rx::AnyObserver<bool>(std::function<void(const bool&)>(
            [this, clnId](const bool& value) { collectionLikes.push_back({clnId, value}); }));
    }
    rx::AnyObserver<bool> like(const QString&, const QString&) const override
    {
        return rx::PublishSubject<bool>().asObserver();
    }
    rx::AnyObserver<LikeSets> likeImages(const QString& clnId) const override
    {
        return rx::AnyObserver<LikeSets>(std::function<void(const LikeSets&)>(
            [this, clnId](const LikeSets& sets) { imageLikes.push_back({clnId, sets}); }));
    }
    rx::AnyObserver<LikeSets> like() const override
    {
        return rx::AnyObserver<LikeSets>(
            std::function<void(const LikeSets&)>([this](const LikeSets& sets) { likes.push_back(sets); }));
    }

    rx::ReplaySubject<rx::Event<std::vector<Collection>>> favoritesSubject{1};
    rx::ReplaySubject<rx::Event<Collection>> collectionSubject{1};
    rx::BehaviorSubject<bool> existsSubject{false};
    mutable int forced = 0;
    mutable std::vector<LikeSets> likes;
    mutable std::vector<std::pair<QString, LikeSets>> imageLikes;
    mutable std::vector<std::pair<QString, bool>> collectionLikes;

protected:
    rx::Observable<bool> existsOfType(const std::type_info&, const AnyQuery&) const override
    {
        return existsSubject.asObservable();
    }

private:
    template<class T>
    Events<T> counted(const Events<T>& source, const Signal& force) const
    {
        return Events<T>::create([this, source, force](rx::AnyObserver<rx::Event<T>> observer) {
            auto forcing = force.subscribe([this](rx::Unit) { ++forced; });
            auto values = source.subscribe(observer);
            return rx::Disposable::create([forcing, values]() mutable {
                forcing.dispose();
                values.dispose();
            });
        });
    }
};

} // namespace velora::test
