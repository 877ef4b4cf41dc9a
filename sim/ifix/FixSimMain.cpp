/*
 * Passes the arguments after the program name to RunFixSim and returns its exit code.
 */
#include "sim/ifix/FixSimCli.h"

#include <iostream>

int main(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return fixsim::RunFixSim(arguments, std::cout, std::cerr);
}
