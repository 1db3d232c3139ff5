#pragma once

#include <QString>

namespace velora::catalogue {

// An account name as kept and shown: without invisible and format characters, in compatibility
// composed form (NFKC), trimmed. Empty when nothing visible is left.
QString canonicalAccountName(const QString& name);
// What two names must share to name the same account: the canonical name with Cyrillic and Greek
// letters that look Latin read as those Latin letters, case-folded.
QString accountNameKey(const QString& name);

} // namespace velora::catalogue
