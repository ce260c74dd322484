#pragma once

// Two releases of a packaged installation as folders on disk: the programs at the top and the
// runtime below _internal, with its key files.
#include <map>
#include <string>

#include "update/updater_runtime.h"

namespace kestrova::update::release_testing {

inline std::string key_file(std::size_t index) {
    return std::string(INTERNAL_DIR_NAME) + "/" + std::string(RUNTIME_KEY_FILES.at(index));
}

inline std::map<std::string, std::string> release_one() {
    std::map<std::string, std::string> files = {
        {std::string(CLIENT_EXE_NAME), "client 0.2.75"},
        {std::string(UPDATER_EXE_NAME), "wizard 0.2.75"},
        {"_internal/lib/shared.so", "shared 0.2.75"},
        {"readme.txt", "readme 0.2.75"},
        {"docs/old.txt", "dropped in 0.2.76"},
    };
    for (std::size_t i = 0; i < RUNTIME_KEY_FILES.size(); ++i)
        files[key_file(i)] = "key " + std::to_string(i);
    return files;
}

}  // namespace kestrova::update::release_testing
