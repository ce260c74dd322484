/*
 * Turns invoice tasks into a twelve-column table, picks the writer for it and words the file name
 * and the closing message. Each task becomes one row, and its cells line up with the headings by
 * position alone. Amounts and times become typed cells when they parse and fall back to plain text
 * when they don't, so an odd value still reaches the sheet.
 */
#include "ui/logic/invoice_export.h"

#include <cstdio>
#include <optional>

#include "core/paths.h"
#include "core/text.h"
#include "invoice/datetime_display.h"
#include "invoice/table_rows.h"
#include "ui/logic/money_text.h"
#include "ui/logic/task_state.h"

namespace kestrova::ui {
namespace {

using table_export::Cell;

// The order must match the cells pushed in invoice_export_table; a column added or moved here
// needs the same change there.
constexpr const char* HEADINGS[] = {"购方名称", "购方税号", "邮箱",     "商品",
                                    "数量",     "单价",     "总金额",   "发票号码",
                                    "状态",     "开票主体", "创建时间", "完成时间"};

Cell amount_cell(const std::string& amount) {
    const std::optional<invoice::Decimal> value = money_value(amount);
    if (!value) return table_export::text_cell(core::trim(amount));
    // Both the number and its text come from the rounded value, so they agree: "120.5" gives 120.5
    // with the text "120.50".
    const std::string plain = value->quantize(-2, invoice::Rounding::half_even).to_plain_string();
    return table_export::number_cell(std::stod(plain), plain);
}

// A service time in China time as a date cell; empty when there is none, text when it does not
// read as a time.
Cell time_cell(const std::string& iso) {
    const std::string shown = invoice::format_client_datetime(iso, true);
    if (shown.empty()) return {};
    table_export::DateTime value;
    // tail catches anything after the seconds: "2024-05-01 09:30:00" fills six fields and passes,
    // one more character makes it seven, and a missing part fewer than six; both of these stay
    // text.
    char tail = 0;
    if (std::sscanf(shown.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &value.year, &value.month,
                    &value.day, &value.hour, &value.minute, &value.second, &tail) != 6) {
        return table_export::text_cell(shown);
    }
    return table_export::date_time_cell(value);
}

}  // namespace

table_export::Table invoice_export_table(const std::vector<model::InvoiceTask>& tasks,
                                         const std::string& sheet_name) {
    table_export::Table table;
    table.sheet_name = sheet_name;
    table.headings.assign(std::begin(HEADINGS), std::end(HEADINGS));
    table.rows.reserve(tasks.size());
    for (const model::InvoiceTask& task : tasks) {
        const invoice::TaskRow row = invoice::task_table_values(task);
        const std::string finished = core::trim(task.finished_at);
        table.rows.push_back({
            table_export::text_cell(row.buyer_name),
            table_export::text_cell(core::trim(task.buyer_tax_id)),
            table_export::text_cell(row.buyer_email),
            table_export::text_cell(row.product_names),
            table_export::text_cell(row.quantities),
            table_export::text_cell(row.unit_prices),
            amount_cell(task.total_amount),
            table_export::text_cell(row.invoice_number),
            table_export::text_cell(task_state_view(task).text),
            table_export::text_cell(core::trim(task.invoice_subject_name)),
            time_cell(task.created_at),
            time_cell(finished.empty() ? task.updated_at : finished),
        });
    }
    return table;
}

std::unique_ptr<table_export::TableWriter> export_writer_for(const std::filesystem::path& file) {
    // A name without an extension falls through to .xlsx.
    if (core::to_lower_ascii(core::path_to_utf8(file.extension())) == ".csv") {
        return table_export::make_csv_writer();
    }
    return table_export::make_xlsx_writer();
}

std::string export_file_name(const std::string& list_name, const std::string& day) {
    return list_name + "_" + day + ".xlsx";
}

std::string export_done_text(std::size_t rows, const std::filesystem::path& file) {
    return "已导出 " + std::to_string(rows) + " 条到：" + core::path_to_utf8(file);
}

}  // namespace kestrova::ui
