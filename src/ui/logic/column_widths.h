#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Remembered table column widths: a JSON object from column id to width in pixels.
namespace kestrova::ui {

inline constexpr int MIN_COLUMN_WIDTH = 20;

using ColumnWidths = std::map<std::string, int>;

std::string column_widths_setting_key(std::string_view table_key);

// Sorted keys, non-ASCII unescaped, every width raised to at least MIN_COLUMN_WIDTH.
std::string encode_column_widths(const ColumnWidths& widths);

// Keeps only the allowed columns whose width is a whole number (or a text of digits) of at least
// MIN_COLUMN_WIDTH; anything that is not a JSON object reads as no widths.
ColumnWidths decode_column_widths(std::string_view text, const std::vector<std::string>& columns);

// Whether a vertical scrollbar is needed for the visible fractions first..last of the content;
// an unreadable fraction counts as needed.
bool should_show_scrollbar(std::string_view first, std::string_view last);

}  // namespace kestrova::ui
