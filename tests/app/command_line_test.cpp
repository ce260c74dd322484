#include "app/command_line.h"

#include <gtest/gtest.h>

namespace kestrova::app {
namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> data_dir;  // nullopt: a usage error
};

class ParseCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ParseCommandLine, TakesTheDataDirectoryOrRefusesWithStatusTwo) {
    const CommandLineCase& c = GetParam();
    std::vector<std::string> args = {"kestrova-client"};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    const CommandLineOutcome outcome = parse_command_line(args);
    if (!c.data_dir) {
        EXPECT_FALSE(outcome.command_line.has_value());
        EXPECT_EQ(outcome.exit_status, 2);
        return;
    }
    ASSERT_TRUE(outcome.command_line.has_value());
    EXPECT_EQ(outcome.command_line->data_dir, *c.data_dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLine,
    ::testing::Values(
        CommandLineCase{"none", {}, ""},
        CommandLineCase{"separate_value", {"--data-dir", "D:\\数据 目录"}, "D:\\数据 目录"},
        CommandLineCase{"joined_value", {"--data-dir=/data/x"}, "/data/x"},
        CommandLineCase{"blank_value_kept_as_given", {"--data-dir", "  "}, "  "},
        // A repeated option is no usage error: the last value counts.
        CommandLineCase{
            "repeated_last_wins", {"--data-dir", "/first", "--data-dir", "/second"}, "/second"},
        CommandLineCase{"unknown_option", {"--bogus"}, std::nullopt},
        CommandLineCase{"positional_argument", {"extra"}, std::nullopt},
        CommandLineCase{"missing_value", {"--data-dir"}, std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace kestrova::app
