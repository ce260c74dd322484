#include "app/command_line.h"

#include <algorithm>
#include <iostream>

#include <CLI/CLI.hpp>

#include "core/version.h"

namespace kestrova::app {

CommandLineOutcome parse_command_line(const std::vector<std::string>& args) {
    CLI::App parser{std::string(core::APP_NAME),
                    args.empty() ? std::string("kestrova-client") : args.front()};
    CommandLine command_line;
    // Given more than once, the last value counts; repeating it is no usage error.
    parser.add_option("--data-dir", command_line.data_dir, "客户端本地数据目录")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::vector<std::string> reversed(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    try {
        parser.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::cout << parser.help();
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& error) {
        std::cerr << parser.help() << error.what() << '\n';
        return {std::nullopt, 2};
    }
    return {command_line, 0};
}

}  // namespace kestrova::app
