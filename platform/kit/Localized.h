#pragma once

#include <QString>

namespace velora::kit {

// The text for the user's language of the English `key`, the key itself when there is no
// translation. Nothing in it is a format: "%lid" is shown as it stands.
QString localized(const QString& key);

} // namespace velora::kit
