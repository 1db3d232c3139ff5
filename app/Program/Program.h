#pragma once

#include <memory>

class QObject;

namespace velora {

class DIProtocol;

// What the application scene holds, all owned by `owner`: the main window's scene with the main
// menu in its menu bar, the window providers and the windows they make. The main window takes
// its services from `container`, the process's own in the first form; the scene keeps it while
// `owner` lives, and is no more once `owner` is gone.
void registerInterfaces(QObject* owner);
void registerInterfaces(QObject* owner, std::shared_ptr<DIProtocol> container);

// The whole program: the single-instance claim, the container, the scene and the event loop
// until it ends. The shipped binary is only this call; a test process can make it too.
int runProgram(int& argc, char** argv);

} // namespace velora
