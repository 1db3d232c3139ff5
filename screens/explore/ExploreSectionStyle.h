#pragma once

namespace velora {

// How the Explore layout draws a section: one full-width band, a block of items framed by its
// header, or a block aligned with the other grid blocks.
enum class ExploreSectionStyle { carousel, rectangular, grid };

} // namespace velora
