#include "core/version.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.h"

namespace kestrova::core {
namespace {

// Pieces are compared as arbitrary-size numbers: leading zeros dropped, then by length and digits.
std::vector<std::string> version_pieces(std::string_view version) {
    std::string normalized(version);
    std::replace(normalized.begin(), normalized.end(), '-', '.');
    std::replace(normalized.begin(), normalized.end(), '_', '.');
    std::vector<std::string> pieces;
    for (const std::string& piece : split(normalized, '.')) {
        std::size_t digits = 0;
        while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
        std::string number = piece.substr(0, digits);
        const std::size_t first = number.find_first_not_of('0');
        pieces.push_back(first == std::string::npos ? std::string() : number.substr(first));
    }
    return pieces;
}

int compare_numbers(const std::string& left, const std::string& right) {
    if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
    const int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int compare_versions(std::string_view left, std::string_view right) {
    std::vector<std::string> a = version_pieces(left);
    std::vector<std::string> b = version_pieces(right);
    const std::size_t length = std::max(a.size(), b.size());
    a.resize(length);
    b.resize(length);
    for (std::size_t i = 0; i < length; ++i) {
        if (const int order = compare_numbers(a[i], b[i]); order != 0) return order;
    }
    return 0;
}

}  // namespace kestrova::core
