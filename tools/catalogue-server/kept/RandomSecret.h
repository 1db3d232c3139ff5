#pragma once

#include <QString>

namespace velora::catalogue {

// `bytes` random bytes from the system's generator, as URL-safe base64.
QString randomSecret(int bytes);

} // namespace velora::catalogue
