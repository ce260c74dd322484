// Gives a data folder the demo merchant's own mailbox: the local mail server of the demo, with the
// authorisation code read from the first line of standard input (never from the command line,
// which other users of the machine can read). The client uploads the configuration, without the
// code, on its next sync pass.
//
//   kestrova-demo-mailbox --data-dir DIR --address ADDRESS --server HOST --port PORT < code
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "core/data_dir_layout.h"
#include "store/client_store.h"
#include "ui/logic/email_settings.h"

namespace {

constexpr int USAGE_STATUS = 2;

std::map<std::string, std::string> read_options(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrova;
    std::map<std::string, std::string> options = read_options(argc, argv);
    for (const char* name : {"--data-dir", "--address", "--server", "--port"}) {
        if (options[name].empty() || argc != 9) {
            std::cerr
                << "usage: kestrova-demo-mailbox --data-dir DIR --address ADDRESS --server HOST"
                   " --port PORT < code\n";
            return USAGE_STATUS;
        }
    }
    std::string code;
    if (!std::getline(std::cin, code) || code.empty()) {
        std::cerr << "kestrova-demo-mailbox: no authorisation code on standard input\n";
        return USAGE_STATUS;
    }
    const std::filesystem::path data_dir = options["--data-dir"];
    std::filesystem::create_directories(data_dir);
    const store::ClientStore store(data_dir / core::DATABASE_FILE_NAME);
    store.save_email_config(ui::CUSTOM_EMAIL_PROVIDER, options["--address"], code,
                            options["--server"], options["--port"], true);
    return 0;
}
