#include "platform/file_version.h"

namespace kestrova::platform {

FileVersion read_file_version(const std::filesystem::path&) {
    // Executables carry no version resource here; asking the program would start it.
    return {};
}

}  // namespace kestrova::platform
