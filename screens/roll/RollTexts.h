#pragma once

#include "Model/RotateInterval.h"

#include <QString>

namespace velora {

// The time to the next pictures in its largest unit ("59m"), as the tray panel counts it, without
// the panel's "Remaining". Empty for a value that is not finite.
QString rollRemainingTimeText(double seconds);

// "for 3 hours": the Roll's playing time in its largest unit, whole seconds rounded up, so an
// empty Roll plays "for 0 seconds". Not translated. Empty for a value that is not finite.
QString rollTotalTimeText(double seconds);

// The interval by the name the tray's interval menu gives it ("1 hour").
QString rollIntervalName(const RotateInterval& interval);

} // namespace velora
