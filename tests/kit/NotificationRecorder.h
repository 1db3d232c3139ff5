/*
 * Subscribes to the given notification names on the default center and turns each arrival into a
 * line of text that tests can compare.
 */
#pragma once

#include "foundation/NotificationCenter.h"
#include "rx/DisposeBag.h"

#include <QObject>
#include <QStringList>

namespace velora::test {

// Records "<name> <tag of sender>" for the named notifications while alive.
class NotificationRecorder {
public:
    NotificationRecorder(const QStringList& names, QHash<const void*, QString> tags) : tags_(std::move(tags))
    {
        for (const QString& name : names)
            NotificationCenter::defaultCenter()
                .notifications(name)
                .subscribe([this](const Notification& n) {
                    // Senders are matched by bare address, and one without a tag shows up as "?".
                    lines << n.name + ' ' + tags_.value(n.sender, QStringLiteral("?"));
                })
                .disposed(bag_);
    }

    QStringList lines;

private:
    QHash<const void*, QString> tags_;
    // Declared last and so destroyed first, which ends the subscriptions while the lines and tags
    // still exist.
    rx::DisposeBag bag_;
};

} // namespace velora::test
