#pragma once

namespace kestrova::platform {

// The programs of an installation keep their DLLs below `_internal` beside the executable, so
// that an update can replace them while no program of the installation holds them loaded.
// Restricts this process's DLL search to the system folders, the executable's folder and
// `<executable folder>\_internal`, never the current directory. Called first in main, before any
// delay-loaded import is used. Outside Windows there is nothing to do and it answers true; false
// when Windows refused.
bool use_private_dll_directory();

}  // namespace kestrova::platform
