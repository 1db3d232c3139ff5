#pragma once

#include "player/QueueServiceProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/PublishSubject.h"

#include <vector>

namespace velora::test {

// Records the Roll and desktop commands pushed; every image is in the Roll while `inRoll` says so.
class FakeQueueService final : public QueueServiceProtocol {
public:
    struct Command {
        QString kind;
        QString clnId;
        QString imgId;
        QVariantMap meta;
        QString screen;
        bool operator==(const Command&) const = default;
    };

    rx::BehaviorSubject<bool> inRoll{false};
    std::vector<Command> commands;

    rx::AnyObserver<QString> set(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override
    {
        auto* self = const_cast<FakeQueueService*>(this);
        return rx::AnyObserver<QString>(std::function<void(const QString&)>([self, clnId, imgId, meta](const QString& screen) {
            self->commands.push_back({QStringLiteral("set"), clnId, imgId, meta, screen});
        }));
    }
    rx::Observable<Existence> status(const QString&, std::optional<bool>) const override { return rx::Observable<Existence>::never(); }
    rx::AnyObserver<rx::Unit> appendLiked(const QString&, std::optional<bool>, const QVariantMap&) const override
    {
        return rx::PublishSubject<rx::Unit>().asObserver();
    }
    rx::AnyObserver<rx::Unit> removeLiked(const QString&, std::optional<bool>, const QVariantMap&) const override
    {
        return rx::PublishSubject<rx::Unit>().asObserver();
    }
    rx::Observable<bool> exists(const QString&, const QString&) const override { return inRoll.asObservable(); }
    rx::AnyObserver<rx::Unit> appendImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override
    {
        return record(QStringLiteral("append"), clnId, imgId, meta);
    }
    rx::AnyObserver<rx::Unit> removeImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override
    {
        return record(QStringLiteral("remove"), clnId, imgId, meta);
    }

private:
    rx::AnyObserver<rx::Unit> record(QString kind, QString clnId, QString imgId, QVariantMap meta) const
    {
        auto* self = const_cast<FakeQueueService*>(this);
        return rx::AnyObserver<rx::Unit>(std::function<void(const rx::Unit&)>([=](const rx::Unit&) {
            self->commands.push_back({kind, clnId, imgId, meta, {}});
        }));
    }
};

} // namespace velora::test
