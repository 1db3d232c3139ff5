#pragma once

// The protocol lives beside its one implementation.
#include "UI/Appearance.h"
