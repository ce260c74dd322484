#include "export/table_export.h"

#include <fmt/format.h>

namespace kestrova::table_export {

Cell text_cell(std::string text) { return Cell{Cell::Kind::text, std::move(text), 0, {}}; }

Cell number_cell(double number, std::string text) {
    return Cell{Cell::Kind::number, std::move(text), number, {}};
}

Cell date_time_cell(const DateTime& value) {
    return Cell{Cell::Kind::date_time, date_time_text(value), 0, value};
}

std::string date_time_text(const DateTime& value) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", value.year, value.month, value.day,
                       value.hour, value.minute, value.second);
}

}  // namespace kestrova::table_export
