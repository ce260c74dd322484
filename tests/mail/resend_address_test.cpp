#include "mail/resend_address.h"

#include <gtest/gtest.h>

namespace kestrova::mail {
namespace {

TEST(ResendAddress, OnlyAddressesWithALocalPartAndADottedDomainPass) {
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"  Buyer@Example.COM \t", "Buyer@Example.COM"},
        {"buyer@mail.example.cn", "buyer@mail.example.cn"},
        {"a@b@example.com", "a@b@example.com"},  // split at the last "@"
        {"buyer.example.com", ""},
        {"buyer@localhost", ""},
        {"@example.com", ""},
        {"buyer@.example.com", ""},
        {"buyer@example.com.", ""},
        {"buyer@", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_resend_email(c.typed), c.expected) << "[" << c.typed << "]";
    }
}

TEST(ResendAddress, TaskCopyCarriesTheNewAddressAndTheTaskKeepsItsOwn) {
    model::InvoiceTask task;
    task.task_id = "t-1";
    task.buyer_email = "old@example.com";
    const model::InvoiceTask copy = task_with_resend_email(task, " new@example.com ");
    EXPECT_EQ(copy.buyer_email, "new@example.com");
    EXPECT_EQ(copy.task_id, "t-1");
    EXPECT_EQ(task.buyer_email, "old@example.com");
    EXPECT_EQ(task_with_resend_email(task, "no-at-sign").buyer_email, "");
}

}  // namespace
}  // namespace kestrova::mail
