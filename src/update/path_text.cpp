#include "update/path_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/text.h"

namespace kestrova::update {
namespace {

struct UpcaseRun {
    char32_t first;
    char32_t last;
    char32_t stride;
    std::int32_t offset;
};

constexpr UpcaseRun UPCASE_RUNS[] = {
#include "update/upcase_table.inc"
};

// NTFS compares names through its upper-case table: the simple upper-case mapping of each code
// point of the Basic Multilingual Plane; others stand for themselves.
char32_t upcase_code_point(char32_t c) {
    const auto after =
        std::upper_bound(std::begin(UPCASE_RUNS), std::end(UPCASE_RUNS), c,
                         [](char32_t code, const UpcaseRun& run) { return code < run.first; });
    if (after == std::begin(UPCASE_RUNS)) return c;
    const UpcaseRun& run = *(after - 1);
    if (c > run.last || (c - run.first) % run.stride != 0) return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.offset);
}

// Windows drops the dots and blanks that end a name ("a.dll. " opens a.dll); a name of dots
// alone ("." and "..") keeps them.
std::string_view without_trailing_dots_and_blanks(std::string_view name) {
    const std::size_t kept = name.find_last_not_of(". ");
    if (kept == std::string_view::npos) return name;
    return name.substr(0, kept + 1);
}

// Each "/"-separated name as Windows opens it, upper-cased.
std::u32string fold_name(std::string_view text) {
    std::u32string result;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        const std::string_view name = without_trailing_dots_and_blanks(
            text.substr(start, slash == std::string_view::npos ? text.npos : slash - start));
        for (std::size_t i = 0; i < name.size();) {
            const CodePoint point = next_code_point(name, i);
            result.push_back(upcase_code_point(point.code));
            i += point.length;
        }
        if (slash == std::string_view::npos) break;
        result.push_back(U'/');
        start = slash + 1;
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

CodePoint next_code_point(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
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
    if (length == 1 || at + length > text.size()) return {lead, 1};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return {lead, 1};
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length};
}

bool is_control_or_invisible(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // C0, DEL, C1
    // Format characters that show nothing: soft hyphen, joiners, direction marks and overrides,
    // word joiner and invisible operators, the byte-order mark, interlinear annotations.
    return c == 0xAD || c == 0x61C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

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
