#include "store/store_values.h"

#include "core/text.h"

namespace kestrova::store {

std::string cut_error_text(const std::string& text) {
    return core::utf8_truncate(core::sanitize_utf8(text), MAX_ERROR_CHARS);
}

}  // namespace kestrova::store
