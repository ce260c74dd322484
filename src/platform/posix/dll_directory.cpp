#include "platform/dll_directory.h"

namespace kestrova::platform {

// Shared libraries are found through the run path set at link time.
bool use_private_dll_directory() { return true; }

}  // namespace kestrova::platform
