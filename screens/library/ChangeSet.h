#pragma once

#include <QSet>
#include <QString>

namespace velora {

// Like and unlike edits of ids, ready to be handed on as one pair of sets. An id sits in at most
// one set: the one named by the last edit of it. Ids compare as plain text.
class ChangeSet {
public:
    struct Action {
        enum class Kind { insert, remove };
        static Action insert(QString id) { return {Kind::insert, std::move(id)}; }
        static Action remove(QString id) { return {Kind::remove, std::move(id)}; }
        bool operator==(const Action&) const = default;

        Kind kind;
        QString id;
    };

    ChangeSet() = default;
    ChangeSet(QSet<QString> inserts, QSet<QString> removals)
        : inserts(std::move(inserts)), removals(std::move(removals))
    {
    }
    explicit ChangeSet(const Action& action);

    // New values; the receiver stays as it was.
    ChangeSet insert(const QString& id) const;
    ChangeSet remove(const QString& id) const;

    bool operator==(const ChangeSet&) const = default;

    QSet<QString> inserts;
    QSet<QString> removals;
};

} // namespace velora
