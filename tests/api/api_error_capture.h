#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "api/api_error.h"

namespace kestrova::api::testing_support {

// The text of the MerchantClientApiError the call raises; fails the test when it raises none.
inline std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const MerchantClientApiError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no MerchantClientApiError";
    return "";
}

}  // namespace kestrova::api::testing_support
