#pragma once

#include <stdexcept>

namespace kestrova::crypto {

class CryptoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace kestrova::crypto
