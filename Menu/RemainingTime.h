#pragma once

#include <QString>

namespace velora {

// "1h Remaining": only the largest unit, counted in whole seconds rounded up, so a value that
// is already whole reads as itself. Empty for a value that is not finite or too large to count.
// The menu-bar panel and the Roll header both show it.
QString remainingTimeText(double seconds);

} // namespace velora
