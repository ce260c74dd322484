#include "ui/logic/shown_text.h"

#include "core/text.h"

namespace kestrova::ui {

std::string elided_text(std::string_view text, std::size_t max_chars) {
    std::string trimmed = core::trim(text);
    if (max_chars == 0 || core::utf8_length(trimmed) <= max_chars) return trimmed;
    return core::utf8_truncate(trimmed, max_chars - 1) + "…";
}

}  // namespace kestrova::ui
