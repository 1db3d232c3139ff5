#pragma once

namespace velora {

// The whole program: the single-instance claim, the container, the scene and the event loop
// until it ends. The shipped binary is only this call; a test process can make it too.
int runProgram(int& argc, char** argv);

} // namespace velora
