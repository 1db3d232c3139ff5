#pragma once

#include "animation/Animation.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

class QObject;

namespace velora::animation {

// Frames fall on a grid of this interval on dispatch::Clock, and also exactly where animations
// begin and end. They are timed by rx::Schedulers::main(), so under an rx::TestSchedulerScope
// they run on the test's virtual time.
inline constexpr std::chrono::milliseconds frameInterval{16};

// Everything here is for the main thread, where completions run too; a completion may add and
// remove animations. A target that goes away drops its animations without being touched, and
// their completions run with finished = false.

// Starts `animation` on `target` under `key`, its delay from now. An animation already under
// the key stops first, its completion running with finished = false, and the new one starts
// from the value reached. Fatal when the animation cannot run on `target`.
void add(QObject& target, const QString& key, std::shared_ptr<Animation> animation);
// Stops the animation under `key`, leaving its property where it got to; its completion runs
// with finished = false.
void remove(QObject& target, const QString& key);

// The animation under `key` until it ends or stops; none otherwise.
std::shared_ptr<Animation> animationForKey(const QObject& target, const QString& key);
QStringList animationKeys(const QObject& target);

} // namespace velora::animation
