#pragma once

#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"

#include <memory>
#include <vector>

namespace velora::test {

// Records each removal pushed, with its ids and metadata; every other request does nothing.
class FakeQueueService final : public QueueServiceProtocol {
public:
    struct Request {
        QString clnId;
        QString imgId;
        QVariantMap meta;
    };
    std::shared_ptr<std::vector<Request>> removals = std::make_shared<std::vector<Request>>();

    rx::AnyObserver<QString> set(const QString&, const QString&, const QVariantMap&) const override { return ignore<QString>(); }
    rx::Observable<Existence> status(const QString&, std::optional<bool>) const override { return rx::Observable<Existence>::never(); }
    rx::AnyObserver<rx::Unit> appendLiked(const QString&, std::optional<bool>, const QVariantMap&) const override { return ignore<rx::Unit>(); }
    rx::AnyObserver<rx::Unit> removeLiked(const QString&, std::optional<bool>, const QVariantMap&) const override { return ignore<rx::Unit>(); }
    rx::Observable<bool> exists(const QString&, const QString&) const override { return rx::Observable<bool>::never(); }
    rx::AnyObserver<rx::Unit> appendImgId(const QString&, const QString&, const QVariantMap&) const override { return ignore<rx::Unit>(); }
    rx::AnyObserver<rx::Unit> removeImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override
    {
        return rx::AnyObserver<rx::Unit>(std::function<void(const rx::Unit&)>(
            [into = removals, request = Request{clnId, imgId, meta}](const rx::Unit&) { into->push_back(request); }));
    }

private:
    template<class T>
    static rx::AnyObserver<T> ignore()
    {
        return rx::AnyObserver<T>(std::function<void(const T&)>([](const T&) {}));
    }
};

} // namespace velora::test
