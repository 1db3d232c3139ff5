#pragma once

#include <QString>

namespace velora::catalogue {

// An account name as kept and shown: without invisible and format characters, in compatibility
// composed form (NFKC), trimmed. Empty when nothing visible is left.
QString canonicalAccountName(const QString& name);
// What a name is compared by. Two names are one account when either key matches: `folded`
// catches case variants and look-alikes of them (case folded fully, then every letter read as
// the letter it is drawn like: Unicode's confusable skeleton), `typed` catches look-alikes of the
// name as typed (a capital I drawn as l). Case is folded once, before the skeleton, so small i
// and l stay apart. Not kept: computed anew on loading.
struct AccountNameKeys {
    QString folded;
    QString typed;
};
AccountNameKeys accountNameKeys(const QString& name);

} // namespace velora::catalogue
