#pragma once

#include <QStringList>

namespace velora::bench {

// The program's store holding a Roll of `pictures`, all cached, changed every `interval`
// seconds: what a user has after adding a collection, in this process's XDG folders. The
// program's first start then sets one of them and counts down to the next. False, with a line on
// standard error, where the Roll does not play.
bool preparePlayingRoll(const QStringList& pictures, double interval);

} // namespace velora::bench
