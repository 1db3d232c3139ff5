#pragma once

namespace velora {

// How the effects of successive accepted inputs at one level of feedback combine: `merge`
// keeps every effect running and interleaves what they produce; `latest` disposes the effect
// still running when the next input is accepted, so only the newest one keeps producing.
enum class FlattenStrategy { merge, latest };

} // namespace velora
