#pragma once

namespace velora {

// What a write job holds, which decides what another program's lock and the application's end
// do to it.
enum class WriteKind {
    // What the next start fetches again by itself (a catalogue download): it fails after one wait
    // for another program's lock, and the end abandons it.
    refetchable,
    // The user's own change: it waits for another program's lock turn after turn, as long as it
    // takes, and is then made; the end stops the wait without making it, and the one who asked
    // keeps it to be made later.
    usersOwn,
};

} // namespace velora
