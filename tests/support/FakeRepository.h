#pragma once

#include "data/Repository/RepositoryProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/PublishSubject.h"

#include <utility>
#include <vector>

namespace velora::test {

// A store holding one liked flag, which every `exists` query reads, and a record of the like
// requests ("<collection>/<image>", value), each of which also sets the flag. Lists stay silent.
class FakeRepository final : public RepositoryProtocol {
public:
    rx::BehaviorSubject<bool> liked{false};
    std::vector<std::pair<QString, bool>> likes;

    Events<std::vector<Section>> sections(Signal) const override { return Events<std::vector<Section>>::never(); }
    Events<std::vector<PreviewSegment>> categories(Signal) const override { return Events<std::vector<PreviewSegment>>::never(); }
    Events<std::vector<Collection>> favorites(Signal) const override { return Events<std::vector<Collection>>::never(); }
    Events<Image> image(const QString&, bool, Signal) const override { return Events<Image>::never(); }
    Events<Category> category(const QString&, bool, Signal) const override { return Events<Category>::never(); }
    Events<Collection> collection(const QString&, bool, Signal) const override { return Events<Collection>::never(); }
    Events<Section> section(const QString&, bool, Signal) const override { return Events<Section>::never(); }
    rx::AnyObserver<bool> like(const QString&) const override { return rx::PublishSubject<bool>().asObserver(); }
    rx::AnyObserver<bool> like(const QString& clnId, const QString& imgId) const override
    {
        auto* self = const_cast<FakeRepository*>(this);
        return rx::AnyObserver<bool>(std::function<void(const bool&)>([self, key = clnId + '/' + imgId](const bool& value) {
            self->likes.emplace_back(key, value);
            self->liked.onNext(value);
        }));
    }
    rx::AnyObserver<LikeSets> likeImages(const QString&) const override { return rx::PublishSubject<LikeSets>().asObserver(); }
    rx::AnyObserver<LikeSets> like() const override { return rx::PublishSubject<LikeSets>().asObserver(); }

protected:
    rx::Observable<bool> existsOfType(const std::type_info&, const AnyQuery&) const override { return liked.asObservable(); }
};

} // namespace velora::test
