#pragma once

#include <functional>
#include <string>

#include "ui/logic/account_forms.h"

namespace kestrova::ui::testing {

// The text of the ValidationError the action throws, empty when it throws none.
inline std::string validation_text(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& error) {
        return error.what();
    }
    return "";
}

}  // namespace kestrova::ui::testing
