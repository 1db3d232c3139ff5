#pragma once

#include "rx/Observable.h"
#include "rx/Schedulers.h"

namespace velora {

// `seconds` as the scheduler clock's duration, rounded to the nearest tick: 0.3 is held in a
// double as a shade under 0.3, and cutting it would fire a nanosecond early.
rx::Duration durationOfSeconds(double seconds);

// Emits each element `of` seconds after it arrived, on `scheduler` (the main thread's when
// none is given); timers run side by side, so nothing is dropped or merged. An error passes
// at once; completion follows the last pending element.
template<class T>
rx::Observable<T> delay(const rx::Observable<T>& source, double of, rx::SchedulerPtr scheduler = {})
{
    return source.delay(durationOfSeconds(of), scheduler ? std::move(scheduler) : rx::Schedulers::main());
}

} // namespace velora
