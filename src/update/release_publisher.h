#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "update/release_file.h"

// What the release publisher builds from a build folder: file lists, release comparisons, the
// content-addressed blob store and the service's oldest supported version.
namespace kestrova::update {

inline constexpr std::string_view DEFAULT_BLOB_PREFIX = "client/windows/blobs";
inline constexpr int DEFAULT_ALLOWED_BACK_VERSIONS = 5;

// Every regular, non-excluded file below root, sorted by path, with digest, size and (when
// base_url is given) its address base_url/files_prefix/path, each component percent-encoded.
std::vector<ReleaseFile> build_release_files(const std::filesystem::path& root,
                                             std::string_view base_url,
                                             std::string_view files_prefix = "files");

struct ReleaseChanges {
    std::vector<ReleaseFile> changed;  // new or different in the new release, sorted by path
    std::vector<std::string> removed;  // gone from the new release, sorted, excluded paths left out
};
ReleaseChanges changed_and_removed_files(const Json& old_manifest, const Json& new_manifest);

// UTF-8 percent-encoding of one path component; letters, digits and "_.-~" stay.
std::string percent_encode_component(std::string_view component);

// prefix/ab/abcdef... for a digest beginning with ab; fails with ManifestValidationError
// ("invalid sha256: '...'") unless the digest is 64 hexadecimal characters.
std::string blob_key_for_sha256(std::string_view sha256,
                                std::string_view blob_prefix = DEFAULT_BLOB_PREFIX);
// base_url/<encoded key>; empty when base_url is empty.
std::string blob_url_for_sha256(std::string_view base_url, std::string_view sha256,
                                std::string_view blob_prefix = DEFAULT_BLOB_PREFIX);

// "_internal/<first component below it>" for the packaged runtime, the updater's own path for
// KestrovaUpdater.exe and KestrovaUpdater.ps1, empty for every other path.
std::string component_bucket(std::string_view path);

// Writes the signature document of the published document at path beside it ("<path>.sig"),
// signed with each PEM private key (the publisher's; never part of the client).
void write_release_signature(const std::filesystem::path& path,
                             const std::vector<std::string>& private_key_pems);

// The version allowed_back_versions places below the newest of the distinct non-blank versions
// (the oldest when there are fewer); empty when there are none.
std::string minimum_supported_from_retained_versions(
    const std::vector<std::string>& versions,
    int allowed_back_versions = DEFAULT_ALLOWED_BACK_VERSIONS);

}  // namespace kestrova::update
