#include "core/masking.h"

#include "core/text.h"

namespace kestrova::core {

std::string masked_bank_account(std::string_view account) {
    std::string compact;
    for (const char c : trim(account)) {
        if (c != ' ') compact.push_back(c);
    }
    if (compact.empty()) return {};
    constexpr std::size_t SHOWN = 4;
    if (compact.size() <= SHOWN) return "****";
    return "****" + compact.substr(compact.size() - SHOWN);
}

}  // namespace kestrova::core
