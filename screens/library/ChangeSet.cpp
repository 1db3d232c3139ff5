/*
 * Each edit works on a copy, adding the id to one set and dropping it from the other: inserting
 * "a" and then removing it leaves "a" in removals only.
 */
#include "ChangeSet.h"

namespace velora {

ChangeSet::ChangeSet(const Action& action)
{
    (action.kind == Action::Kind::insert ? inserts : removals).insert(action.id);
}

ChangeSet ChangeSet::insert(const QString& id) const
{
    ChangeSet result = *this;
    result.inserts.insert(id);
    result.removals.remove(id);
    return result;
}

ChangeSet ChangeSet::remove(const QString& id) const
{
    ChangeSet result = *this;
    result.removals.insert(id);
    result.inserts.remove(id);
    return result;
}

} // namespace velora
