#pragma once

#include <QtGlobal>
#include <algorithm>

namespace velora::catalogue {

// One user's part of what all users of the service share, while `users` users hold some of it (a
// newcomer counted): half at most, so that one user leaves the other half to others, and one at
// least. It divides the room for accounts.
constexpr qint64 userShare(qint64 whole, int users)
{
    return std::max<qint64>(1, whole / std::max(2, users));
}

} // namespace velora::catalogue
