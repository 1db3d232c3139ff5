#pragma once

#include "rx/Observable.h"

#include <QString>
#include <QVariantMap>
#include <memory>

namespace velora {

struct Notification {
    QString name;
    // Compared by identity only, never dereferenced; a QObject* converts to it.
    const void* sender = nullptr;
    QVariantMap userInfo;
};

// Notifications within the process, by name. A post is delivered at once on the poster's
// thread to every observer registered at that moment; posts from several threads may reach an
// observer concurrently, so observers that need one thread say so with observeOn.
class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    void post(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {});
    void post(const Notification& notification);

    // The notifications named `name`; only those from `sender` unless it is null. Never ends;
    // disposing the subscription stops delivery, even during a post.
    rx::Observable<Notification> notifications(const QString& name, const void* sender = nullptr) const;

private:
    class Registry;
    std::shared_ptr<Registry> registry_;
};

} // namespace velora
