#pragma once

#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/Section.h"
#include "data/Repository/RepositoryProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/PublishSubject.h"
#include "rx/Rx.h"

#include <QString>
#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

namespace velora::test {

// A repository the test feeds by hand: every read of a kind shares one subject of result
// events, and the force signals of every read are counted. `exists` reads `collectionLiked` for
// collections and `liked` for anything else. Each like request is recorded twice: in full in
// `likeRequests`, and as ("<collection>/<image>", value) in `likes`, where it also sets `liked`.
class FakeRepository final : public RepositoryProtocol {
public:
    struct Like {
        QString clnId;
        std::optional<QString> imgId;
        bool value;
    };

    rx::PublishSubject<rx::Event<std::vector<Section>>> sectionEvents;
    rx::PublishSubject<rx::Event<std::vector<PreviewSegment>>> categoryListEvents;
    rx::PublishSubject<rx::Event<Category>> categoryEvents;
    rx::PublishSubject<rx::Event<Collection>> collectionEvents;
    rx::PublishSubject<rx::Event<Section>> sectionByIdEvents;
    rx::PublishSubject<rx::Event<std::vector<Collection>>> favoriteEvents;
    rx::BehaviorSubject<bool> collectionLiked{false};
    rx::BehaviorSubject<bool> liked{false};

    int sectionsCalls = 0;
    mutable int forces = 0;
    mutable std::vector<Like> likeRequests;
    mutable std::vector<std::pair<QString, bool>> likes;
    // The bulk likes of collections, and of images with their collection.
    mutable std::vector<LikeSets> collectionLikeSets;
    mutable std::vector<std::pair<QString, LikeSets>> imageLikeSets;
    // Runs before each like is recorded.
    std::function<void(const Like&)> onLike;

    Events<std::vector<Section>> sections(Signal force) const override
    {
        ++const_cast<FakeRepository*>(this)->sectionsCalls;
        return withForce(sectionEvents.asObservable(), std::move(force));
    }
    Events<std::vector<PreviewSegment>> categories(Signal force) const override
    {
        return withForce(categoryListEvents.asObservable(), std::move(force));
    }
    Events<std::vector<Collection>> favorites(Signal force) const override
    {
        return withForce(favoriteEvents.asObservable(), std::move(force));
    }
    Events<Image> image(const QString&, bool, Signal) const override { return rx::Observable<rx::Event<Image>>::never(); }
    Events<Category> category(const QString&, bool, Signal force) const override
    {
        return withForce(categoryEvents.asObservable(), std::move(force));
    }
    Events<Collection> collection(const QString&, bool, Signal force) const override
    {
        return withForce(collectionEvents.asObservable(), std::move(force));
    }
    Events<Section> section(const QString&, bool, Signal force) const override
    {
        return withForce(sectionByIdEvents.asObservable(), std::move(force));
    }
    rx::AnyObserver<bool> like(const QString& clnId) const override
    {
        return rx::AnyObserver<bool>([this, clnId](const bool& value) { record({clnId, std::nullopt, value}); });
    }
    rx::AnyObserver<bool> like(const QString& clnId, const QString& imgId) const override
    {
        return rx::AnyObserver<bool>([this, clnId, imgId](const bool& value) { record({clnId, imgId, value}); });
    }
    rx::AnyObserver<LikeSets> likeImages(const QString& clnId) const override
    {
        return rx::AnyObserver<LikeSets>([this, clnId](const LikeSets& sets) { imageLikeSets.push_back({clnId, sets}); });
    }
    rx::AnyObserver<LikeSets> like() const override
    {
        return rx::AnyObserver<LikeSets>([this](const LikeSets& sets) { collectionLikeSets.push_back(sets); });
    }

protected:
    rx::Observable<bool> existsOfType(const std::type_info& type, const AnyQuery&) const override
    {
        return type == typeid(Collection) ? collectionLiked.asObservable() : liked.asObservable();
    }

private:
    // While the read is subscribed, each force signal is counted; as the real one, each read is
    // shared among its subscribers.
    template<class T>
    rx::Observable<T> withForce(rx::Observable<T> source, Signal force) const
    {
        return rx::Observable<T>::create([this, source, force](rx::AnyObserver<T> observer) {
            auto counting = force.subscribe([this](rx::Unit) { ++forces; });
            auto values = source.subscribe(observer);
            return rx::Disposable::create([counting, values]() mutable {
                counting.dispose();
                values.dispose();
            });
        }).share();
    }
    void record(const Like& like) const
    {
        if (onLike)
            onLike(like);
        likeRequests.push_back(like);
        if (like.imgId) {
            likes.emplace_back(like.clnId + '/' + *like.imgId, like.value);
            liked.onNext(like.value);
        }
    }
};

} // namespace velora::test
