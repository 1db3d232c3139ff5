#pragma once

#include "data/Repository/RepositoryProtocol.h"
#include "rx/PublishSubject.h"
#include "rx/Rx.h"

#include <memory>
#include <vector>

namespace velora::test {

// Answers every `exists` question from one subject the test publishes on, and records the
// likes pushed for single images; the catalogue reads stay silent.
class FakeRepository final : public RepositoryProtocol {
public:
    struct Like {
        QString clnId;
        QString imgId;
        bool value = false;
    };
    rx::PublishSubject<bool> existsSubject;
    std::shared_ptr<std::vector<Like>> likes = std::make_shared<std::vector<Like>>();

    Events<std::vector<Section>> sections(Signal) const override { return Events<std::vector<Section>>::never(); }
    Events<std::vector<PreviewSegment>> categories(Signal) const override { return Events<std::vector<PreviewSegment>>::never(); }
    Events<std::vector<Collection>> favorites(Signal) const override { return Events<std::vector<Collection>>::never(); }
    Events<Image> image(const QString&, bool, Signal) const override { return Events<Image>::never(); }
    Events<Category> category(const QString&, bool, Signal) const override { return Events<Category>::never(); }
    Events<Collection> collection(const QString&, bool, Signal) const override { return Events<Collection>::never(); }
    Events<Section> section(const QString&, bool, Signal) const override { return Events<Section>::never(); }
    rx::AnyObserver<bool> like(const QString&) const override { return ignore<bool>(); }
    rx::AnyObserver<bool> like(const QString& clnId, const QString& imgId) const override
    {
        return rx::AnyObserver<bool>(std::function<void(const bool&)>(
            [into = likes, clnId, imgId](const bool& value) { into->push_back(Like{clnId, imgId, value}); }));
    }
    rx::AnyObserver<LikeSets> likeImages(const QString&) const override { return ignore<LikeSets>(); }
    rx::AnyObserver<LikeSets> like() const override { return ignore<LikeSets>(); }

protected:
    rx::Observable<bool> existsOfType(const std::type_info&, const AnyQuery&) const override
    {
        return existsSubject.asObservable();
    }

private:
    template<class T>
    static rx::AnyObserver<T> ignore()
    {
        return rx::AnyObserver<T>(std::function<void(const T&)>([](const T&) {}));
    }
};

} // namespace velora::test
