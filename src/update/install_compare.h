#pragma once

#include <filesystem>
#include <vector>

#include "update/release_file.h"

namespace kestrova::update {

// The manifest's entries, in manifest order, whose file in the install directory is missing, not a
// regular file, of another size or of another digest (hashed only when the size matches).
std::vector<ReleaseFile> files_needing_update(const std::filesystem::path& install_dir,
                                              const Json& manifest);

}  // namespace kestrova::update
