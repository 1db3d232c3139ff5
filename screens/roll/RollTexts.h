#pragma once

#include <QString>

namespace velora {

// The time to the next pictures in its largest unit ("59m"), as the tray panel counts it, without
// the panel's "Remaining". Empty for a value that is not finite.
QString rollRemainingTimeText(double seconds);

// "for 3 hours": the Roll's playing time in its largest unit, whole seconds rounded up, so an
// empty Roll plays "for 0 seconds". Not translated. Empty for a value that is not finite.
QString rollTotalTimeText(double seconds);

} // namespace velora
