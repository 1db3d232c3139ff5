#pragma once

#include "kit/AttributedString.h"

#include <optional>

namespace velora::kit {

// The rich text of a resource named like "RollIntro.rtfd" (or "RollIntro"): the HTML at
// ":/text/<Name>.rtfd/index.html", its images from beside it. None when there is no such text.
std::optional<AttributedString> richTextResource(const QString& name);

} // namespace velora::kit
