#pragma once

#include "app/startup_sequence.h"

namespace kestrova::app {

// The whole client program on its command line: logging, the recovery of an interrupted update,
// start-up with the production collaborators and the given main window, a start-up failure shown
// to the user. Answers the exit status; the caller ends the process with std::quick_exit, since
// background threads may still run.
int run_client_program(int argc, char** argv, MainWindowRunner main_window);

}  // namespace kestrova::app
