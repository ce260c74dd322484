/*
 * Runs a Python script on a workbook in a child process and parses the JSON it prints.
 */
#include "workbook_reader.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/paths.h"
#include "support/child_process.h"

namespace kestrova::test {

nlohmann::json read_workbook(const std::filesystem::path& file) {
    const char* root = std::getenv("KESTROVA_SOURCE_ROOT");
    const std::filesystem::path script =
        std::filesystem::path(root == nullptr ? "." : root) / "tests/export/read_workbook.py";
    const RunResult result =
        run_process({system_python(), core::path_to_utf8(script), core::path_to_utf8(file)});
    EXPECT_EQ(result.status, 0) << result.output;
    // EXPECT_EQ lets the function go on, so this return keeps a failed run's output away from the
    // parser.
    if (result.status != 0) return nlohmann::json::object();
    return nlohmann::json::parse(result.output);
}

}  // namespace kestrova::test
