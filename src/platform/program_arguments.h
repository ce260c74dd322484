#pragma once

#include <string>
#include <vector>

namespace kestrova::platform {

// The program's arguments as UTF-8. On Windows the narrow argv of main is in the ANSI code page
// (a Chinese --data-dir would arrive garbled), so the wide command line is read instead.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace kestrova::platform
