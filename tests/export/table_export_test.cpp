// The export library's two forms of a table, read back by readers of other projects: the .xlsx
// by Python's openpyxl (types, formats, sheet), the CSV byte by byte as Excel reads it.
#include "export/table_export.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "workbook_reader.h"

namespace kestrova::table_export {
namespace {

Table sample_table() {
    Table table;
    table.sheet_name = "开票任务";
    table.headings = {"购方名称", "发票号码", "总金额", "完成时间"};
    table.rows = {
        {text_cell("安徽甲贸易有限公司"), text_cell("26342000002239653842"),
         number_cell(120.5, "120.50"), date_time_cell({2026, 2, 1, 8, 30, 5})},
        {text_cell("=HYPERLINK(\"x\")"), text_cell("逗号,与\"引号\"\n换行"),
         number_cell(0.1, "0.10"), Cell{}},
    };
    return table;
}

std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(XlsxExport, RowsTypesAndFormatsAsAnotherReaderSeesThem) {
    test::TempDir dir;
    const std::filesystem::path file = dir / "任务.xlsx";
    make_xlsx_writer()->write(sample_table(), file);
    const nlohmann::json book = test::read_workbook(file);
    ASSERT_TRUE(book.contains("rows"));
    EXPECT_EQ(book["sheets"], nlohmann::json::array({"开票任务"}));
    const nlohmann::json& rows = book["rows"];
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0][0]["value"], "购方名称");
    EXPECT_EQ(rows[0][3]["value"], "完成时间");
    // A 20-digit invoice number stays text, whole; amounts are numbers with two decimals; the
    // time is a date.
    EXPECT_EQ(rows[1][1]["type"], "str");
    EXPECT_EQ(rows[1][1]["value"], "26342000002239653842");
    EXPECT_EQ(rows[1][2]["type"], "float");
    EXPECT_DOUBLE_EQ(rows[1][2]["value"].get<double>(), 120.5);
    EXPECT_EQ(rows[1][2]["format"], "0.00");
    EXPECT_EQ(rows[1][3]["type"], "datetime");
    EXPECT_EQ(rows[1][3]["value"], "2026-02-01 08:30:05");
    // A text that looks like a formula is text in a workbook; an empty cell is empty.
    EXPECT_EQ(rows[2][0]["type"], "str");
    EXPECT_EQ(rows[2][0]["value"], "=HYPERLINK(\"x\")");
    EXPECT_EQ(rows[2][0]["data_type"], "s");
    EXPECT_EQ(rows[2][1]["value"], "逗号,与\"引号\"\n换行");
    EXPECT_EQ(rows[2][3]["type"], "NoneType");
    EXPECT_FALSE(std::filesystem::exists(dir / "任务.xlsx.part"));
}

TEST(CsvExport, BomQuotingCrlfAndNoFormulas) {
    test::TempDir dir;
    const std::filesystem::path file = dir / "任务.csv";
    make_csv_writer()->write(sample_table(), file);
    EXPECT_EQ(read_bytes(file),
              "\xEF\xBB\xBF"
              "购方名称,发票号码,总金额,完成时间\r\n"
              "安徽甲贸易有限公司,26342000002239653842,120.50,2026-02-01 08:30:05\r\n"
              "\"'=HYPERLINK(\"\"x\"\")\",\"逗号,与\"\"引号\"\"\n换行\",0.10,\r\n");
}

TEST(TableExport, AFailedWriteLeavesTheOldFileAndNoPart) {
    test::TempDir dir;
    for (const auto& writer : {make_xlsx_writer(), make_csv_writer()}) {
        EXPECT_THROW(writer->write(sample_table(), dir / "没有的文件夹" / "a.xlsx"), ExportError);
    }
    // A file in the way of the finished one: the old file stays as it was.
    const std::filesystem::path file = dir / "旧.csv";
    std::filesystem::create_directories(file);
    EXPECT_THROW(make_csv_writer()->write(sample_table(), file), ExportError);
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_FALSE(std::filesystem::exists(dir / "旧.csv.part"));
}

}  // namespace
}  // namespace kestrova::table_export
