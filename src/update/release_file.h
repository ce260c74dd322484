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

// Fails when two entries name paths that differ only in case ("Lib/App.dll", "lib/app.dll"): on
// Windows they are one file, and which content it ends with would depend on the order. The same
// path listed twice is allowed (the later entry wins where entries are mapped by path).
void refuse_case_variant_paths(const std::vector<ReleaseFile>& files);

// Every entry in order, case variants refused; a null list counts as empty.
std::vector<ReleaseFile> validate_release_file_items(const Json& items);

bool is_sha256_hex(std::string_view text);

}  // namespace kestrova::update
