#pragma once

#include "kit/ApplicationDelegate.h"

#include <QByteArray>
#include <QFlags>
#include <QVariantMap>

namespace velora {

// A service the application delegate keeps for the life of the process and forwards its
// callbacks to. A service overrides the callbacks it answers and names them in `callbacks()`;
// the delegate calls only those, so an unnamed Boolean question counts as unanswered.
class ApplicationService : public kit::ApplicationDelegate {
public:
    enum class Callback {
        didFinishLaunching = 0x01,
        willTerminate = 0x02,
        shouldTerminateAfterLastWindowClosed = 0x04,
        shouldHandleReopen = 0x08,
        didRegisterForRemoteNotifications = 0x10,
        didReceiveRemoteNotification = 0x20,
    };
    Q_DECLARE_FLAGS(Callbacks, Callback)

    virtual Callbacks callbacks() const { return {}; }

    virtual void applicationDidRegisterForRemoteNotifications(const QByteArray& /*deviceToken*/) {}
    virtual void applicationDidReceiveRemoteNotification(const QVariantMap& /*userInfo*/) {}
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ApplicationService::Callbacks)

} // namespace velora
