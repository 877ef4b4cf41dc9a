#pragma once
// The fixsim command line: drives the simulated node from a shell.
#include <ostream>
#include <string>
#include <vector>

namespace fixsim {

// Exit codes: 0 done, 1 the command failed, 2 the command line was wrong.
int RunFixSim(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err);

// The usage text that `fixsim help` prints.
std::string FixSimUsage();

} // namespace fixsim
