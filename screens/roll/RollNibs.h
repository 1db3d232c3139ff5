#pragma once

namespace velora {

// Makes the Roll's header views loadable by their class names; safe to call again.
void registerRollNibs();

} // namespace velora
