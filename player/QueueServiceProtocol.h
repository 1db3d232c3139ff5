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
//
// A change of the user's that the store can never make (a full disk, a store that cannot be
// written) leaves the Roll as it is and posts `changeNotMadeNotification` on the default
// notification center, its "words" saying why: the window says it.
class QueueServiceProtocol {
public:
    static inline const QString changeNotMadeNotification = QStringLiteral("velora.roll.changeNotMade");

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
