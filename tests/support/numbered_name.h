#pragma once

#include <string>
#include <string_view>

namespace kestrova::test {

// "<stem><n>" ("f7"), built by appending: g++ 12 at -O2 warns falsely (-Wrestrict) on
// "literal" + std::string.
inline std::string numbered(std::string_view stem, int n) {
    std::string name(stem);
    name += std::to_string(n);
    return name;
}

}  // namespace kestrova::test
