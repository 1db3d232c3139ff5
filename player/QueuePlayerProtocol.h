#pragma once

#include "Model/PlayerMode.h"
#include "Model/PlayerStatus.h"
#include "Model/RotateMode.h"
#include "player/DesktopEntry.h"
#include "player/PaperState.h"
#include "player/RollChanges.h"
#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/Unit.h"
#include "rx/qt/ControlProperty.h"

#include <QList>
#include <QVariantMap>

namespace velora {

// What the player shows and how it is controlled. Streams give their latest value at once;
// pushes and writes send one command each, on the pushing thread, and do nothing once the
// player is gone. A written setting shows on its stream only once the player has stored it.
class QueuePlayerProtocol {
public:
    virtual ~QueuePlayerProtocol() = default;

    // Delivered on the serial queue "queue.changes".
    virtual rx::Observable<RollChanges> changes() const = 0;
    // Delivered on the serial queue "queue.desktop".
    virtual rx::Observable<QList<DesktopEntry>> desktops() const = 0;
    virtual rx::Observable<PlayerStatus> playerStatus() const = 0;
    virtual rx::Observable<double> totalDuration() const = 0;
    // One signal per picture set on a screen; nothing is replayed.
    virtual rx::Observable<rx::Unit> wallpaperSet() const = 0;
    virtual rx::ControlProperty<double> interval() const = 0;
    virtual rx::ControlProperty<PlayerMode> playerMode() const = 0;
    virtual rx::ControlProperty<RotateMode> rotateMode() const = 0;
    virtual rx::Observable<PaperState> paperState(const QString& clnId, const QString& imgId) const = 0;
    virtual rx::AnyObserver<rx::Unit> next(const QVariantMap& meta) const = 0;
    virtual rx::AnyObserver<rx::Unit> toggle(const QVariantMap& meta) const = 0;
};

} // namespace velora
