#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "export/table_export.h"
#include "model/invoice_task.h"

// The tasks a list shows as the table its "导出 Excel" writes: one row per invoice, amounts as
// numbers, times as dates (China time), invoice numbers and tax ids as text.
namespace kestrova::ui {

inline constexpr const char* EXPORT_BUTTON_LABEL = "导出 Excel";
inline constexpr const char* EXPORT_FILE_FILTER = "Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)";

table_export::Table invoice_export_table(const std::vector<model::InvoiceTask>& tasks,
                                         const std::string& sheet_name);

// The writer for the file's suffix: CSV for ".csv" (any letter case), else .xlsx.
std::unique_ptr<table_export::TableWriter> export_writer_for(const std::filesystem::path& file);

// "{list}_{YYYY-MM-DD}.xlsx".
std::string export_file_name(const std::string& list_name, const std::string& day);

// "已导出 {n} 条到：{file}".
std::string export_done_text(std::size_t rows, const std::filesystem::path& file);

}  // namespace kestrova::ui
