#pragma once

#include <string>

namespace kestrova::ui::testing {

// A name far beyond every limit: 5 000 Chinese characters, as a buyer or another device may send.
inline std::string long_name() {
    std::string name;
    for (int i = 0; i < 5000; ++i) name += "名";
    return name;
}

}  // namespace kestrova::ui::testing
