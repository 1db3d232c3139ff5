#pragma once

#include "Compendo/ComponentModel.h"

#include <memory>

namespace velora {

class Category;
class Collection;
class Fotrel;
class PreviewSegment;
class Section;

// The display value of each catalogue entity, built the same way on every screen. A section
// without a title shows the empty text; its subtitle stays as it is.
ComponentModel componentModel(const Section& section, std::shared_ptr<const Fotrel> manager);
ComponentModel componentModel(const PreviewSegment& segment, std::shared_ptr<const Fotrel> manager);
ComponentModel componentModel(const Category& category, std::shared_ptr<const Fotrel> manager);
ComponentModel componentModel(const Collection& collection, std::shared_ptr<const Fotrel> manager);

} // namespace velora
