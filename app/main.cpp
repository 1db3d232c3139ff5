#include "Program/Program.h"

int main(int argc, char** argv)
{
    return velora::runProgram(argc, argv);
}
