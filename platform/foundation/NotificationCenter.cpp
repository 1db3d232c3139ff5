/*
 * Keeps a list of observers, each with a name and an optional sender, and delivers a post to those
 * that match. Subscribing to notifications() adds an entry, and disposing that subscription
 * removes it by id. Subscriptions refer to the registry weakly, so they do not keep it alive.
 */
#include "NotificationCenter.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace velora {

class NotificationCenter::Registry {
public:
    std::uint64_t add(const QString& name, const void* sender, rx::AnyObserver<Notification> observer)
    {
        std::lock_guard lock(mutex_);
        // Ids are not reused, so a removal cannot hit a later observer's entry.
        const auto id = nextId_++;
        entries_.push_back({id, name, sender, std::move(observer)});
        return id;
    }

    void remove(std::uint64_t id)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
    }

    // Observers are called outside the lock, so they may post, subscribe and dispose.
    void post(const Notification& notification)
    {
        std::vector<rx::AnyObserver<Notification>> targets;
        {
            std::lock_guard lock(mutex_);
            // An entry with a null sender matches posts from any sender. Targets are collected in
            // order of subscription, and an observer added while they are being called gets only
            // later posts.
            for (const auto& entry : entries_)
                if (entry.name == notification.name && (!entry.sender || entry.sender == notification.sender))
                    targets.push_back(entry.observer);
        }
        for (const auto& target : targets)
            target.onNext(notification);
    }

private:
    struct Entry {
        std::uint64_t id;
        QString name;
        const void* sender;
        rx::AnyObserver<Notification> observer;
    };

    std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::vector<Entry> entries_;
};

NotificationCenter::NotificationCenter() : registry_(std::make_shared<Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString& name, const void* sender, const QVariantMap& userInfo)
{
    post(Notification{name, sender, userInfo});
}

void NotificationCenter::post(const Notification& notification)
{
    registry_->post(notification);
}

rx::Observable<Notification> NotificationCenter::notifications(const QString& name, const void* sender) const
{
    std::weak_ptr<Registry> weak = registry_;
    return rx::Observable<Notification>::create([weak, name, sender](rx::AnyObserver<Notification> observer) {
        const auto registry = weak.lock();
        // Once the center is gone, a new subscription registers nothing and stays silent instead
        // of ending.
        if (!registry)
            return rx::Disposable();
        const auto id = registry->add(name, sender, std::move(observer));
        return rx::Disposable::create([weak, id] {
            if (const auto alive = weak.lock())
                alive->remove(id);
        });
    });
}

} // namespace velora
