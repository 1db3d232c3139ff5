#pragma once

namespace velora {

// Whether a picture is on a screen with its file downloaded.
enum class PaperState { loaded, inProgress, notInRoll };

} // namespace velora
