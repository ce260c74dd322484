#pragma once

#include <stdexcept>

namespace kestrova::update {

// A failure of preparing an update that the user sees: the message is Chinese and is shown as
// it is.
class UpdatePreparationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace kestrova::update
