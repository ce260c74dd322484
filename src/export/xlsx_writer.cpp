// The .xlsx form of a table through libxlsxwriter.
#include <xlsxwriter.h>

#include "core/paths.h"
#include "export/replaced_file.h"
#include "export/table_export.h"

namespace kestrova::table_export {
namespace {

constexpr double TEXT_COLUMN_WIDTH = 22;
constexpr double NUMBER_COLUMN_WIDTH = 14;
constexpr double DATE_COLUMN_WIDTH = 20;

void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR) {
        throw ExportError(std::string("Excel 文件写入失败（") + what + "）：" +
                          lxw_strerror(error));
    }
}

class XlsxWriter final : public TableWriter {
  public:
    void write(const Table& table, const std::filesystem::path& file) const override {
        write_replacing(file, [&table](const std::filesystem::path& partial) {
            write_workbook(table, partial);
        });
    }

  private:
    static void write_workbook(const Table& table, const std::filesystem::path& file) {
        lxw_workbook* workbook = workbook_new(core::path_to_utf8(file).c_str());
        if (workbook == nullptr) throw ExportError("无法创建 Excel 文件");
        lxw_worksheet* sheet = workbook_add_worksheet(
            workbook, table.sheet_name.empty() ? nullptr : table.sheet_name.c_str());
        lxw_format* heading = workbook_add_format(workbook);
        format_set_bold(heading);
        lxw_format* amount = workbook_add_format(workbook);
        format_set_num_format(amount, "0.00");
        lxw_format* date = workbook_add_format(workbook);
        format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");
        try {
            if (sheet == nullptr) throw ExportError("无法创建 Excel 工作表");
            for (std::size_t column = 0; column < table.headings.size(); ++column) {
                check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column),
                                             table.headings[column].c_str(), heading),
                      "标题");
            }
            worksheet_freeze_panes(sheet, 1, 0);
            std::vector<double> widths(table.headings.size(), TEXT_COLUMN_WIDTH);
            for (std::size_t row = 0; row < table.rows.size(); ++row) {
                const auto at_row = static_cast<lxw_row_t>(row + 1);
                const std::vector<Cell>& cells = table.rows[row];
                for (std::size_t column = 0; column < cells.size(); ++column) {
                    const auto at_column = static_cast<lxw_col_t>(column);
                    const Cell& cell = cells[column];
                    switch (cell.kind) {
                        case Cell::Kind::empty:
                            break;
                        case Cell::Kind::text:
                            check(worksheet_write_string(sheet, at_row, at_column,
                                                         cell.text.c_str(), nullptr),
                                  "文字");
                            break;
                        case Cell::Kind::number:
                            check(worksheet_write_number(sheet, at_row, at_column, cell.number,
                                                         amount),
                                  "数字");
                            if (column < widths.size()) widths[column] = NUMBER_COLUMN_WIDTH;
                            break;
                        case Cell::Kind::date_time: {
                            lxw_datetime value{
                                cell.date_time.year,   cell.date_time.month,
                                cell.date_time.day,    cell.date_time.hour,
                                cell.date_time.minute, static_cast<double>(cell.date_time.second)};
                            check(worksheet_write_datetime(sheet, at_row, at_column, &value, date),
                                  "日期");
                            if (column < widths.size()) widths[column] = DATE_COLUMN_WIDTH;
                            break;
                        }
                    }
                }
            }
            for (std::size_t column = 0; column < widths.size(); ++column) {
                const auto at = static_cast<lxw_col_t>(column);
                check(worksheet_set_column(sheet, at, at, widths[column], nullptr), "列宽");
            }
        } catch (...) {
            workbook_close(workbook);
            throw;
        }
        check(workbook_close(workbook), "保存");
    }
};

}  // namespace

std::unique_ptr<TableWriter> make_xlsx_writer() { return std::make_unique<XlsxWriter>(); }

}  // namespace kestrova::table_export
