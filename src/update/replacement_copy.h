#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

// Writing a file into the install directory through a temporary beside it, renamed over the
// target once complete: a process killed midway leaves the target wholly old or wholly new.
namespace kestrova::update {

// The temporaries a target may have been written through, first choice first:
// "<name>.update.tmp", then "<name>.2.update.tmp" ... for when a folder blocks a name.
std::vector<std::filesystem::path> replacement_temporaries(const std::filesystem::path& target);

// Copies source over target with its modification time, keeping the target's execute
// permissions. The temporary is the first of replacement_temporaries that no folder occupies
// (a folder there is never written into nor deleted); whatever else has that name goes first and
// the temporary is created exclusively. When expected_sha256 is given, the bytes written are
// hashed on their way and the temporary is removed instead of renamed when they differ
// (UpdateApplyError "staged file sha256 mismatch: " and the source). The bytes are flushed to the
// disk before the rename; flushing the folder that names the target is the caller's.
void write_replacement(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::string_view expected_sha256);

// Removes every replacement temporary beside the target that is a file or a link; a folder of
// such a name is left alone.
void remove_replacement_temporaries(const std::filesystem::path& target);

}  // namespace kestrova::update
