/*
 * Reduces Qt's network states to one yes-or-no value and a stream that emits only when that value
 * flips. Monitor starts as reachable and stays so when no backend loads; otherwise it takes the
 * backend's current state and then follows its signal. The public methods only forward to it.
 */
#include "NetworkReachability.h"

#include "GlibConnectivityRelay.h"
#include "rx/PublishSubject.h"

#include <QNetworkInformation>
#include <atomic>

namespace velora {

class NetworkReachability::Monitor {
public:
    Monitor()
    {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            return;
        QNetworkInformation* information = QNetworkInformation::instance();
        if (information->backendName() == QLatin1String("glib"))
            relay_ = std::make_unique<GlibConnectivityRelay>();
        reachable_ = counts(information->reachability());
        connection_ = QObject::connect(information, &QNetworkInformation::reachabilityChanged, information,
                                       [this](QNetworkInformation::Reachability reachability) {
                                           const bool now = counts(reachability);
                                           // exchange() stores the new value and returns the old
                                           // one, so going from Local to Online, both reachable,
                                           // emits nothing, while Online to Disconnected emits
                                           // false.
                                           if (reachable_.exchange(now) != now)
                                               subject_.onNext(now);
                                       });
    }
    // The connected lambda holds `this` while the signal's source is Qt's own object, so the
    // connection must be cut before Monitor goes.
    ~Monitor() { QObject::disconnect(connection_); }

    bool isReachable() const { return reachable_; }
    rx::Observable<bool> changes() const { return subject_.asObservable(); }

private:
    // Only a network that is known to be down counts as unreachable: a local or site-only
    // network may still reach the catalogue, and an unknown state must not block anything.
    static bool counts(QNetworkInformation::Reachability reachability)
    {
        return reachability != QNetworkInformation::Reachability::Disconnected;
    }

    std::atomic<bool> reachable_{true};
    rx::PublishSubject<bool> subject_;
    QMetaObject::Connection connection_;
    std::unique_ptr<GlibConnectivityRelay> relay_;
};

NetworkReachability::NetworkReachability() : monitor_(std::make_shared<Monitor>()) {}

NetworkReachability::~NetworkReachability() = default;

bool NetworkReachability::isReachable() const
{
    return monitor_->isReachable();
}

rx::Observable<bool> NetworkReachability::changes() const
{
    return monitor_->changes();
}

} // namespace velora
