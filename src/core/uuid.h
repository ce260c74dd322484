#pragma once

#include <string>

namespace kestrova::core {

// A random (version 4) UUID in its 36-character lower-case text form.
std::string uuid4();

}  // namespace kestrova::core
