#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Comparing resolved path texts the way the host file system does. Pure functions over text, so the
// Windows rules (case-insensitive names, drive letters, "\" and "/" alike, UNC and "\\?\" forms)
// are tested on every platform.
namespace kestrova::update {

enum class PathStyle { posix, windows };

#ifdef _WIN32
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::windows;
#else
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::posix;
#endif

struct PathText {
    // "/" for a POSIX absolute path, "c:" for a drive, "//server/share" for UNC, empty when
    // relative.
    std::string root;
    std::vector<std::string> components;
};

// Splits a path text into its root and components. "." components are dropped; under Windows
// rules ".." is resolved lexically (as Windows itself does before it looks at the disk), under
// POSIX rules it stays, because there a symbolic link may make it mean something else.
PathText split_path_text(std::string_view text, PathStyle style);

// The "/"-joined part of target below root ("" for root itself); nothing when target does not lie
// at or below root. Both texts are expected absolute and already resolved.
std::optional<std::string> path_below(std::string_view root, std::string_view target,
                                      PathStyle style);

// The text as Windows compares names: two paths name one file there exactly when their keys are
// equal (whatever the host, since an install folder may be copied to Windows or lie on a
// case-insensitive disk). Each "/"-separated name loses its trailing dots and blanks and is
// upper-cased code point by code point through NTFS's table (simple upper-case mapping).
std::u32string case_fold_key(std::string_view text);

struct CodePoint {
    char32_t code;
    std::size_t length;  // bytes
};
// The UTF-8 code point starting at byte `at` (which must lie inside the text); a byte that starts
// no complete sequence stands for itself, one byte long.
CodePoint next_code_point(std::string_view text, std::size_t at);

// Control characters (C0, DEL, C1) and format characters that display as nothing (direction
// marks, zero-width characters, the byte-order mark and the like): no file name should hold one.
bool is_control_or_invisible(char32_t code);

// Whether two file names are the same name under the style's rules.
bool same_file_name(std::string_view left, std::string_view right, PathStyle style);

}  // namespace kestrova::update
