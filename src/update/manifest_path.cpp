#include "update/manifest_path.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/text.h"
#include "update/path_text.h"
#include "update/release_file.h"

namespace kestrova::update {
namespace {

// User data and markers (see the data-directory layout) and our build's intermediate folder.
// "CMakeFiles" holds the compiled objects of a CMake build tree.
constexpr std::array<std::string_view, 8> EXCLUDED_NAMES = {
    "client.db",  "client.key",   ".secret_key",        ".local_test_release",
    "fapiao_pdf", "help_wendang", "chrome_tax_profile", "cmakefiles",
};

// Logs, temporary files (including our own replacement temporaries) and compiler intermediates:
// object files, incremental-link state and precompiled headers.
constexpr std::array<std::string_view, 7> EXCLUDED_SUFFIXES = {
    ".log", ".tmp", ".o", ".obj", ".ilk", ".pch", ".gch",
};

// The suffix of the last component as a path library reports it: from its last "." on, unless
// that "." starts the name or ends it.
std::string_view name_suffix(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot);
}

}  // namespace

std::string normalize_manifest_path(std::string_view path) {
    const std::string text = core::replace_all(path, "\\", "/");
    std::string result;
    for (const std::string& part : core::split(text, '/')) {
        if (part.empty() || part == ".") continue;
        if (!result.empty()) result += '/';
        result += part;
    }
    return result;
}

bool is_unsafe_manifest_path(std::string_view normalized) {
    if (normalized.empty() || normalized.starts_with('/') || normalized.starts_with('\\'))
        return true;
    const std::vector<std::string> parts = core::split(normalized, '/');
    const std::string& first = parts.front();
    if (first.ends_with(':')) return true;
    const bool letter =
        (first[0] >= 'a' && first[0] <= 'z') || (first[0] >= 'A' && first[0] <= 'Z');
    if (first.size() >= 2 && letter && first[1] == ':') return true;
    for (const std::string& part : parts) {
        if (part == ".." || part.empty()) return true;
    }
    return false;
}

std::string checked_manifest_path(std::string_view path, std::string_view refusal) {
    const bool absolute = path.starts_with('/') || path.starts_with('\\');
    bool control = false;
    for (std::size_t i = 0; i < path.size() && !control;) {
        const CodePoint point = next_code_point(path, i);
        control = is_control_or_invisible(point.code);
        i += point.length;
    }
    if (absolute || control)
        throw ManifestValidationError(std::string(refusal) + quoted_path(path));
    std::string normalized = normalize_manifest_path(path);
    if (is_unsafe_manifest_path(normalized)) {
        throw ManifestValidationError(std::string(refusal) + quoted_path(normalized));
    }
    return normalized;
}

bool is_excluded_release_path(std::string_view path) {
    const std::string normalized = core::to_lower_ascii(normalize_manifest_path(path));
    if (normalized.empty()) return false;
    const std::vector<std::string> parts = core::split(normalized, '/');
    for (const std::string& part : parts) {
        for (const std::string_view name : EXCLUDED_NAMES) {
            if (part == name) return true;
        }
    }
    const std::string_view suffix = name_suffix(parts.back());
    for (const std::string_view excluded : EXCLUDED_SUFFIXES) {
        if (suffix == excluded) return true;
    }
    return false;
}

std::string quoted_path(std::string_view path) {
    const bool has_single = path.find('\'') != std::string_view::npos;
    const bool has_double = path.find('"') != std::string_view::npos;
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string result(1, quote);
    for (std::size_t i = 0; i < path.size();) {
        const CodePoint point = next_code_point(path, i);
        if (point.length > 1) {
            if (is_control_or_invisible(point.code)) {
                std::array<char, 11> escaped{};
                std::snprintf(escaped.data(), escaped.size(), "\\u%04x",
                              static_cast<unsigned>(point.code));
                result += escaped.data();
            } else {
                result.append(path.substr(i, point.length));
            }
            i += point.length;
            continue;
        }
        const char c = path[i++];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == quote) {
            result += '\\';
            result += c;
        } else if (c == '\n') {
            result += "\\n";
        } else if (c == '\r') {
            result += "\\r";
        } else if (c == '\t') {
            result += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {  // a control, or a byte that is no UTF-8
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x", byte);
            result += escaped.data();
        } else {
            result += c;
        }
    }
    result += quote;
    return result;
}

}  // namespace kestrova::update
