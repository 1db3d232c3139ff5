#pragma once

#include <QString>

namespace velora::catalogue {

// A password as kept: PBKDF2 with HMAC-SHA-256 over a fresh random salt, written with its
// parameters ("$pbkdf2-sha256$i=N$salt$key", base64), so the count can rise without breaking
// hashes kept before.
QString hashPassword(const QString& password);
// Whether `hash` was made from `password`; the keys compare in constant time. False for a hash
// of a form not known.
bool passwordMatches(const QString& hash, const QString& password);
// Whether `hash` has the form hashPassword writes.
bool isPasswordHash(const QString& hash);

} // namespace velora::catalogue
