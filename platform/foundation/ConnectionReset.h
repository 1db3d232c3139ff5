#pragma once

namespace velora {

// A connection ended so that the system keeps nothing of it still to send: its client sees a
// reset. The first makes whoever closes `descriptor` reset it; the second also closes it.
void resetOnClose(int descriptor);
void resetDescriptor(int descriptor);

} // namespace velora
