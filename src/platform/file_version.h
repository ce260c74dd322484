#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrova::platform {

// The file version of an executable as its version resource states it.
struct FileVersion {
    std::string text;          // "major.minor.build.patch"; empty when unreadable
    std::optional<int> major;  // absent when unreadable
};

// On Windows the fixed file information of the version resource (a major of 0 counts as no
// version). Other systems have no version resources: the answer is always "unknown" (empty text,
// no major), and the program is never started to ask it.
// Throws std::runtime_error only for unexpected failures (for example an allocation failure).
FileVersion read_file_version(const std::filesystem::path& executable);

// The text and major number of a file version's four parts; a major of 0 gives "unknown".
FileVersion file_version_from_parts(unsigned major, unsigned minor, unsigned build, unsigned patch);

}  // namespace kestrova::platform
