#include "update/install_compare.h"

#include "core/paths.h"
#include "update/manifest.h"
#include "update/sha256_file.h"

namespace kestrova::update {

std::vector<ReleaseFile> files_needing_update(const std::filesystem::path& install_dir,
                                              const Json& manifest) {
    std::vector<ReleaseFile> needed;
    for (ReleaseFile& file : validate_manifest(manifest)) {
        const std::filesystem::path local = install_dir / core::path_from_utf8(file.path);
        std::error_code error;
        const bool regular = std::filesystem::is_regular_file(local, error);
        const bool same =
            regular &&
            std::filesystem::file_size(local, error) == static_cast<std::uintmax_t>(file.size) &&
            !error && sha256_file(local) == file.sha256;
        if (!same) needed.push_back(std::move(file));
    }
    return needed;
}

}  // namespace kestrova::update
