#include "core/masking.h"

#include <gtest/gtest.h>

namespace kestrova::core {
namespace {

TEST(MaskedBankAccount, KeepsOnlyTheLastFourCharacters) {
    struct Case {
        const char* account;
        const char* masked;
    };
    const Case cases[] = {
        {"6222000011112222", "****2222"},
        {" 6217 0000 0000 1234 ", "****1234"},
        {"12345", "****2345"},
        {"1234", "****"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(masked_bank_account(c.account), c.masked) << c.account;
}

}  // namespace
}  // namespace kestrova::core
