#pragma once

// Everything of the core reactive library in one include.
#include "rx/BehaviorRelay.h"
#include "rx/BehaviorSubject.h"
#include "rx/CompositeDisposable.h"
#include "rx/DisposeBag.h"
#include "rx/ImmediateScheduler.h"
#include "rx/Observable.h"
#include "rx/PublishRelay.h"
#include "rx/PublishSubject.h"
#include "rx/ReplaySubject.h"
#include "rx/Schedulers.h"
#include "rx/SerialDisposable.h"
#include "rx/Unit.h"
