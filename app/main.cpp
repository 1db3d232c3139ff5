#include "Program/Program.h"
#include "foundation/Milestone.h"

int main(int argc, char** argv)
{
    const int code = velora::runProgram(argc, argv);
    // Past the application's end and the store's: what a stop signal waits for.
    velora::milestone("end");
    return code;
}
