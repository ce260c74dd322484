#include <cstdlib>

#include "app/client_program.h"
#include "app/main_window_launch.h"
#include "platform/dll_directory.h"

int main(int argc, char** argv) {
    kestrova::platform::use_private_dll_directory();
    // Background threads may still run: end without destroying globals under them.
    std::quick_exit(
        kestrova::app::run_client_program(argc, argv, kestrova::app::run_main_window_if_display));
}
