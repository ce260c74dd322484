#include "update/path_text.h"

#include <algorithm>

#include "core/text.h"

namespace kestrova::update {
namespace {

// Windows compares names through its upper-case table. Folding ASCII, Latin-1, Greek and Cyrillic
// covers every letter with case that appears in our install paths.
char32_t fold_code_point(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// Decodes UTF-8 (the texts come from the file system's own names); a stray byte stands for itself.
std::u32string fold_name(std::string_view text) {
    std::u32string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t code = lead;
        if (lead >= 0xC0 && lead < 0xE0) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead < 0xF8) {
            length = 4;
            code = lead & 0x07;
        }
        if (length > 1 && i + length <= text.size()) {
            for (std::size_t k = 1; k < length; ++k) {
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        } else {
            length = 1;
            code = lead;
        }
        result.push_back(fold_code_point(code));
        i += length;
    }
    return result;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

PathText split_windows(std::string_view input) {
    std::string text = core::replace_all(input, "\\", "/");
    // Extended-length forms name the same files as their plain forms.
    if (text.starts_with("//?/UNC/")) {
        text.erase(2, 6);
    } else if (text.starts_with("//?/") || text.starts_with("//./")) {
        text = text.substr(4);
    }
    PathText result;
    std::string_view rest = text;
    if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') {
        result.root = core::to_lower_ascii(rest.substr(0, 2));
        rest.remove_prefix(2);
    } else if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::vector<std::string> share;
        while (share.size() < 2 && !rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view part = rest.substr(0, slash);
            if (!part.empty()) share.emplace_back(part);
            rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        }
        result.root.assign(2, '/');
        for (std::size_t i = 0; i < share.size(); ++i) {
            if (i > 0) result.root += '/';
            result.root += share[i];
        }
    } else if (rest.starts_with("/")) {
        result.root.push_back('/');
    }
    for (const std::string& part : core::split(rest, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!result.components.empty()) result.components.pop_back();
            continue;
        }
        result.components.push_back(part);
    }
    return result;
}

PathText split_posix(std::string_view text) {
    PathText result;
    if (text.starts_with("/")) result.root.push_back('/');
    for (const std::string& part : core::split(text, '/')) {
        if (part.empty() || part == ".") continue;
        result.components.push_back(part);
    }
    return result;
}

}  // namespace

PathText split_path_text(std::string_view text, PathStyle style) {
    return style == PathStyle::windows ? split_windows(text) : split_posix(text);
}

std::u32string case_fold_key(std::string_view text) { return fold_name(text); }

bool same_file_name(std::string_view left, std::string_view right, PathStyle style) {
    if (style == PathStyle::posix) return left == right;
    return fold_name(left) == fold_name(right);
}

std::optional<std::string> path_below(std::string_view root, std::string_view target,
                                      PathStyle style) {
    const PathText base = split_path_text(root, style);
    const PathText full = split_path_text(target, style);
    if (base.root.empty() || !same_file_name(base.root, full.root, style)) return std::nullopt;
    if (full.components.size() < base.components.size()) return std::nullopt;
    for (std::size_t i = 0; i < base.components.size(); ++i) {
        if (!same_file_name(base.components[i], full.components[i], style)) return std::nullopt;
    }
    std::string below;
    for (std::size_t i = base.components.size(); i < full.components.size(); ++i) {
        // A ".." left over under POSIX rules is not resolved here: refuse rather than guess.
        if (full.components[i] == "..") return std::nullopt;
        if (!below.empty()) below += '/';
        below += full.components[i];
    }
    return below;
}

}  // namespace kestrova::update
