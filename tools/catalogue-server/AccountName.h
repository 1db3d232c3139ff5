#pragma once

#include <QString>

namespace velora::catalogue {

// An account name as kept and shown: without invisible and format characters, in compatibility
// composed form (NFKC), trimmed. Empty when nothing visible is left.
QString canonicalAccountName(const QString& name);
// What two names must share to name the same account: the canonical name without case and with
// every letter read as the letter it is drawn like (Unicode's confusable skeleton), so names that
// differ in case or that look alike in any script are one. Not kept: computed anew on loading.
QString accountNameKey(const QString& name);

} // namespace velora::catalogue
