#pragma once

// The Observable type with all its operators.
#include "rx/ObservableType.h"

#include "rx/operators/Factories.h"
#include "rx/operators/Subscribe.h"
#include "rx/operators/Transform.h"
#include "rx/operators/Filtering.h"
#include "rx/operators/Merge.h"
#include "rx/operators/Combine.h"
#include "rx/operators/Time.h"
#include "rx/operators/Threading.h"
#include "rx/operators/Share.h"
#include "rx/operators/ErrorHandling.h"
