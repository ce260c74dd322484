#include "ui/logic/column_widths.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/text.h"

namespace kestrova::ui {

namespace {

std::optional<long long> whole_width(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        return value.get<long long>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        return static_cast<long long>(number);
    }
    if (value.is_string()) {
        const std::string text = core::trim(value.get<std::string>());
        long long number = 0;
        const auto* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, number);
        if (text.empty() || ec != std::errc{} || ptr != end) {
            return std::nullopt;
        }
        return number;
    }
    return std::nullopt;
}

std::optional<double> fraction(std::string_view text) {
    const std::string trimmed = core::trim(text);
    double value = 0;
    const auto* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
    if (trimmed.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string column_widths_setting_key(std::string_view table_key) {
    return fmt::format("ui.table.{}.columns", table_key);
}

std::string encode_column_widths(const ColumnWidths& widths) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [column, width] : widths) {
        object[column] = std::max(width, MIN_COLUMN_WIDTH);
    }
    return object.dump();
}

ColumnWidths decode_column_widths(std::string_view text, const std::vector<std::string>& columns) {
    ColumnWidths widths;
    if (core::trim(text).empty()) {
        return widths;
    }
    const auto object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object()) {
        return widths;
    }
    for (const auto& column : columns) {
        const auto found = object.find(column);
        if (found == object.end()) {
            continue;
        }
        const auto width = whole_width(*found);
        if (width && *width >= MIN_COLUMN_WIDTH && *width <= 100000) {
            widths[column] = static_cast<int>(*width);
        }
    }
    return widths;
}

bool should_show_scrollbar(std::string_view first, std::string_view last) {
    const auto top = fraction(first);
    const auto bottom = fraction(last);
    if (!top || !bottom) {
        return true;
    }
    return *top > 0.0 || *bottom < 1.0;
}

}  // namespace kestrova::ui
