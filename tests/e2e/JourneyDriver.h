#pragma once

#include <QString>

namespace velora::e2e {

// Runs the program's start-up in this process with a scripted user on its event loop. The user
// finds widgets by object name, drives them with synthetic mouse events and reports each stage on
// stdout as one line "e2e: <stage> key=value…"; at a stage that asks for it, it waits for a line
// on stdin before going on. A step not reached in time ends the program with status 3.
// Scripts: "first" (a new user: welcome page, Explore, a collection into the Roll, the Roll, Quit),
// "again" (Explore, the Roll, Quit), "favourite" (signed in with the token in VELORA_E2E_TOKEN:
// Explore, the heart of a collection, Favorites, Quit) and "favourite-again" (signed in so:
// the heart of that collection and Favorites once the catalogue answered, Quit).
int runJourneyChild(const QString& script, int& argc, char** argv);

} // namespace velora::e2e
