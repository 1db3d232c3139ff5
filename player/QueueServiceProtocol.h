#pragma once

#include "player/Existence.h"
#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace velora {

// Editing the Roll. `liked` selects a collection's images: none all of them, true the liked
// ones, false the others. Each push sends one command, on the pushing thread.
class QueueServiceProtocol {
public:
    virtual ~QueueServiceProtocol() = default;

    // Each pushed screen key shows the image on that screen now.
    virtual rx::AnyObserver<QString> set(const QString& clnId, const QString& imgId, const QVariantMap& meta) const = 0;
    virtual rx::Observable<Existence> status(const QString& clnId, std::optional<bool> liked) const = 0;
    virtual rx::AnyObserver<rx::Unit> appendLiked(const QString& clnId, std::optional<bool> liked, const QVariantMap& meta) const = 0;
    virtual rx::AnyObserver<rx::Unit> removeLiked(const QString& clnId, std::optional<bool> liked, const QVariantMap& meta) const = 0;
    virtual rx::Observable<bool> exists(const QString& clnId, const QString& imgId) const = 0;
    virtual rx::AnyObserver<rx::Unit> appendImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const = 0;
    virtual rx::AnyObserver<rx::Unit> removeImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const = 0;
};

} // namespace velora
