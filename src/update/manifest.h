#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "update/release_file.h"

// The release manifest document: every program file of a release with digest, size and address.
namespace kestrova::update {

inline constexpr int MANIFEST_FORMAT = 1;

// The manifest's file entries checked and normalised, in manifest order; a missing "files" is an
// empty list. Fails with ManifestValidationError on the first bad entry.
std::vector<ReleaseFile> validate_manifest(const Json& manifest);

// The normalised removed paths in order; fails on the first unsafe one.
std::vector<std::string> validate_removed_paths(const Json& paths);

// Reads a manifest file (UTF-8 JSON object); invalid JSON fails with ManifestValidationError,
// an unreadable file with std::filesystem::filesystem_error.
Json load_manifest(const std::filesystem::path& path);

// Writes the document as UTF-8 with non-ASCII characters unescaped, indented by 2, keys in the
// document's order, followed by a line end.
void save_manifest(const std::filesystem::path& path, const Json& manifest);

// The manifest document text exactly as save_manifest writes it.
std::string manifest_text(const Json& manifest);

// Path to entry; when a path repeats, the later entry wins.
std::map<std::string, ReleaseFile> manifest_files_by_path(const Json& manifest);

// A release manifest with the keys in their documented order.
Json manifest_to_dict(std::string_view version, const std::vector<ReleaseFile>& files,
                      std::string_view full_package_url = "",
                      std::string_view full_package_sha256 = "", std::int64_t full_package_size = 0,
                      std::string_view min_updater_version = "1");

}  // namespace kestrova::update
