#pragma once

#include <string>
#include <string_view>

namespace kestrova::core {

// A bank account as it may appear in a log: "****" and its last four characters (blanks
// removed), so that support can tell accounts apart without the log holding one. Nothing left
// gives empty text; four characters or fewer give "****".
std::string masked_bank_account(std::string_view account);

}  // namespace kestrova::core
