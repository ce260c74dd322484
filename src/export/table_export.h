#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A list written to a file for the merchant's accountant: one row per record, one column per
// field, each cell typed, so that a spreadsheet reads numbers as numbers and dates as dates.
namespace kestrova::table_export {

struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct Cell {
    enum class Kind { empty, text, number, date_time };
    Kind kind = Kind::empty;
    std::string text;    // text cells; a number's text form for CSV
    double number = 0;   // number cells
    DateTime date_time;  // date_time cells
};

Cell text_cell(std::string text);
// The number and the text it was read from (what CSV writes).
Cell number_cell(double number, std::string text);
Cell date_time_cell(const DateTime& value);

struct Table {
    std::string sheet_name;
    std::vector<std::string> headings;
    std::vector<std::vector<Cell>> rows;
};

class ExportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes a table to a file, or throws ExportError; the file is replaced whole or left as it was.
class TableWriter {
  public:
    virtual ~TableWriter() = default;
    virtual void write(const Table& table, const std::filesystem::path& file) const = 0;
};

// An Excel workbook (.xlsx) with the table on one sheet: headings in bold, amounts with two
// decimals, dates as "yyyy-mm-dd hh:mm:ss".
std::unique_ptr<TableWriter> make_xlsx_writer();
// UTF-8 with a byte-order mark (so that Excel reads the Chinese), CRLF lines, fields quoted where
// needed; a text that a spreadsheet would take for a formula is written with a leading "'".
std::unique_ptr<TableWriter> make_csv_writer();

// "YYYY-MM-DD HH:MM:SS".
std::string date_time_text(const DateTime& value);

}  // namespace kestrova::table_export
