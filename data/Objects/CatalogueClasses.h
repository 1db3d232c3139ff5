#pragma once

#include "store/Schema.h"

#include <vector>

namespace velora {

// Every stored class of the program: the catalogue, its images with their satellites, and the Roll.
std::vector<store::ClassSchema> catalogueClasses();

} // namespace velora
