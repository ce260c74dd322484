// The CSV form of a table: what Excel opens by a double click on a Chinese Windows.
#include <fstream>

#include "export/replaced_file.h"
#include "export/table_export.h"

namespace kestrova::table_export {
namespace {

constexpr const char* BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A text starting with one of these is a formula to a spreadsheet.
bool reads_as_formula(const std::string& text) {
    return !text.empty() && std::string("=+-@\t\r").find(text.front()) != std::string::npos;
}

std::string field(const Cell& cell) {
    // Built by appending: g++ 12 at -O3 takes an insert at the front for an overlapping copy.
    std::string text;
    if (cell.kind == Cell::Kind::text && reads_as_formula(cell.text)) text += '\'';
    text += cell.text;
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

class CsvWriter final : public TableWriter {
  public:
    void write(const Table& table, const std::filesystem::path& file) const override {
        write_replacing(file, [&table](const std::filesystem::path& partial) {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            if (!out) throw ExportError("无法创建 CSV 文件");
            out << BYTE_ORDER_MARK;
            const auto write_row = [&out](const std::vector<Cell>& cells) {
                for (std::size_t column = 0; column < cells.size(); ++column) {
                    if (column > 0) out << ',';
                    out << field(cells[column]);
                }
                out << "\r\n";
            };
            std::vector<Cell> headings;
            for (const std::string& heading : table.headings)
                headings.push_back(text_cell(heading));
            write_row(headings);
            for (const std::vector<Cell>& row : table.rows) write_row(row);
            out.close();
            if (!out) throw ExportError("CSV 文件写入失败");
        });
    }
};

}  // namespace

std::unique_ptr<TableWriter> make_csv_writer() { return std::make_unique<CsvWriter>(); }

}  // namespace kestrova::table_export
