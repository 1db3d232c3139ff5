/*
 * Stands in for the queue service by turning commands into entries the test can inspect. A command
 * method only builds an observer bound to its arguments; the entry is written when that observer
 * receives a value. Answers to status and exists come from two subjects the test feeds, whatever
 * ids were asked about.
 */
#pragma once

#include "player/QueueServiceProtocol.h"
#include "rx/PublishSubject.h"
#include "rx/Rx.h"

#include <QString>
#include <QVariantMap>
#include <vector>

namespace velora::test {

// A Roll the test reports on by hand; each command is recorded with its metadata.
class FakeQueueService final : public QueueServiceProtocol {
public:
    enum class Command { append, remove };
    struct Request {
        Command command;
        QString clnId;
        // Empty when the command is for a whole collection, set when it is for one image.
        std::optional<QString> imgId;
        QVariantMap meta;
        // Which images of a whole collection.
        std::optional<bool> liked = std::nullopt;
    };

    // A desktop picture asked for one screen.
    struct SetRequest {
        QString clnId;
        QString imgId;
        QVariantMap meta;
        // Not an argument of set(): it is the value sent to the observer, so one observer sent two
        // screens leaves two entries.
        QString screen;
        bool operator==(const SetRequest&) const = default;
    };

    rx::PublishSubject<Existence> statusSubject;
    rx::PublishSubject<bool> existsSubject;
    // Mutable because the commands are const. The observers write here through this object, so it
    // has to outlive them.
    mutable std::vector<Request> requests;
    mutable std::vector<SetRequest> setRequests;
    // The `liked` of every status asked for.
    mutable std::vector<std::optional<bool>> statusLiked;

    rx::AnyObserver<QString> set(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override
    {
        return rx::AnyObserver<QString>([this, clnId, imgId, meta](const QString& screen) {
            setRequests.push_back({clnId, imgId, meta, screen});
        });
    }
    rx::Observable<Existence> status(const QString&, std::optional<bool> liked) const override
    {
        // Noted at the call itself, even if the returned observable is never subscribed to.
        statusLiked.push_back(liked);
        return statusSubject.asObservable();
    }
    rx::AnyObserver<rx::Unit> appendLiked(const QString& clnId, std::optional<bool> liked, const QVariantMap& meta) const override
    {
        return recorder({Command::append, clnId, std::nullopt, meta, liked});
    }
    rx::AnyObserver<rx::Unit> removeLiked(const QString& clnId, std::optional<bool> liked, const QVariantMap& meta) const override
    {
        return recorder({Command::remove, clnId, std::nullopt, meta, liked});
    }
    rx::Observable<bool> exists(const QString&, const QString&) const override { return existsSubject.asObservable(); }
    rx::AnyObserver<rx::Unit> appendImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override
    {
        // The liked field keeps its default here: appending image "i" of collection "c" gives
        // append, "c", "i" and the metadata, with liked empty.
        return recorder({Command::append, clnId, imgId, meta});
    }
    rx::AnyObserver<rx::Unit> removeImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override
    {
        return recorder({Command::remove, clnId, imgId, meta});
    }

private:
    rx::AnyObserver<rx::Unit> recorder(Request request) const
    {
        return rx::AnyObserver<rx::Unit>([this, request](const rx::Unit&) { requests.push_back(request); });
    }
};

} // namespace velora::test
