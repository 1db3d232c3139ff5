#pragma once

#include "player/QueueServiceProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/PublishSubject.h"

#include <vector>

namespace velora::test {

// A queue service whose Roll state the test sets; every Roll request of a whole collection is
// recorded with its arguments.
class FakeQueueService final : public QueueServiceProtocol {
public:
    struct Request {
        bool append;
        QString clnId;
        std::optional<bool> liked;
        QVariantMap meta;
    };

    rx::AnyObserver<QString> set(const QString&, const QString&, const QVariantMap&) const override
    {
        return rx::PublishSubject<QString>().asObserver();
    }
    rx::Observable<Existence> status(const QString&, std::optional<bool> liked) const override
    {
        statusLiked.push_back(liked);
        return statusSubject.asObservable();
    }
    rx::AnyObserver<rx::Unit> appendLiked(const QString& clnId, std::optional<bool> liked,
                                          const QVariantMap& meta) const override
    {
        return recorder({true, clnId, liked, meta});
    }
    rx::AnyObserver<rx::Unit> removeLiked(const QString& clnId, std::optional<bool> liked,
                                          const QVariantMap& meta) const override
    {
        return recorder({false, clnId, liked, meta});
    }
    rx::Observable<bool> exists(const QString&, const QString&) const override { return rx::Observable<bool>::never(); }
    rx::AnyObserver<rx::Unit> appendImgId(const QString&, const QString&, const QVariantMap&) const override
    {
        return rx::PublishSubject<rx::Unit>().asObserver();
    }
    rx::AnyObserver<rx::Unit> removeImgId(const QString&, const QString&, const QVariantMap&) const override
    {
        return rx::PublishSubject<rx::Unit>().asObserver();
    }

    rx::BehaviorSubject<Existence> statusSubject{Existence::null};
    mutable std::vector<std::optional<bool>> statusLiked;
    mutable std::vector<Request> requests;

private:
    rx::AnyObserver<rx::Unit> recorder(Request request) const
    {
        return rx::AnyObserver<rx::Unit>(std::function<void(const rx::Unit&)>(
            [this, request](const rx::Unit&) { requests.push_back(request); }));
    }
};

} // namespace velora::test
