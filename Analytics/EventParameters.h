#pragma once

#include "Analytics/TrackerService.h"

#include <QJsonObject>

namespace velora {

// The measurement parameters of one event as the collector reads them: "ec", "ea", and where
// the event has them "el" (string, Boolean or number), "cd" and "cd1" to "cd3".
QJsonObject eventParameters(const TrackerService::Event& event);

// monitors:<n>//frequency:<seconds>//shuffle:<rotation code>//roll_mode:<on|off>
QString skipLabel(const TrackerService::Skip& skip);

// `seconds` as C's "%.15g" writes it in the C locale, with ".0" added to a whole number.
QString intervalText(double seconds);

} // namespace velora
