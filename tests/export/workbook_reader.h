#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace kestrova::test {

// The workbook as Python's openpyxl reads it (tests/export/read_workbook.py): its sheet names and
// the first sheet's cells with their types. Fails the test when it cannot be read.
nlohmann::json read_workbook(const std::filesystem::path& file);

}  // namespace kestrova::test
