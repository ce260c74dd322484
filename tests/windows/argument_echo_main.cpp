// Writes the arguments it was given, as this program's main sees them (UTF-8), one a line, to the
// file named by its first argument:
//   kestrova_argument_echo <output file> <argument>...
#include <fstream>

#include "core/paths.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
    const auto args = kestrova::platform::program_arguments(argc, argv);
    if (args.size() < 2) return 2;
    std::ofstream out(kestrova::core::path_from_utf8(args[1]), std::ios::binary);
    for (std::size_t i = 2; i < args.size(); ++i) out << args[i] << '\n';
    return out.good() ? 0 : 1;
}
