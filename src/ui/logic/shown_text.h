#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova::ui {

// How many characters of a name a dialog's sentence shows before it is cut.
inline constexpr std::size_t SHOWN_NAME_CHARS = 40;

// The text as a sentence shows it: blanks around it removed and, when longer than max_chars
// characters, its first max_chars - 1 followed by "…", so a long name cannot break a dialog.
std::string elided_text(std::string_view text, std::size_t max_chars = SHOWN_NAME_CHARS);

}  // namespace kestrova::ui
