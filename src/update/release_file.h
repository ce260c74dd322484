#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrova::update {

// Manifests, routes and delta lists are read and written with their keys in document order.
using Json = nlohmann::ordered_json;

// A manifest, route or delta list that breaks a rule; the message is English and names the entry.
class ManifestValidationError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// One program file of a release.
struct ReleaseFile {
    std::string path;    // normalised, "/"-separated, below the install directory
    std::string sha256;  // 64 lower-case hexadecimal characters
    std::int64_t size = 0;
    std::string url;  // may be empty

    bool operator==(const ReleaseFile&) const = default;
};

// {"path", "sha256", "size", "url"} in this order.
void to_json(Json& json, const ReleaseFile& file);

// One file entry checked and normalised (path first, then digest, size and address).
ReleaseFile validate_release_file(const Json& entry);

// Every entry in order; a null list counts as empty.
std::vector<ReleaseFile> validate_release_file_items(const Json& items);

bool is_sha256_hex(std::string_view text);

}  // namespace kestrova::update
