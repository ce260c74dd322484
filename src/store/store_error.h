#pragma once

#include <stdexcept>

namespace kestrova::store {

class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace kestrova::store
