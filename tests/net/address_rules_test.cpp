/*
 * Judges single addresses in one test and pairs of redirect source and target in the other, each
 * from a table of literal rows with the expected answer. A failing check prints its address or
 * pair, so the row at fault can be found without a trace.
 */
#include "net/address_rules.h"

#include <gtest/gtest.h>

namespace kestrova::net {
namespace {

TEST(AddressRules, OnlyHttpsOrPlainHttpOnThisMachineIsSecure) {
    const std::pair<const char*, bool> cases[] = {
        {"https://updates.example.cn/releases/0.3.0.json", true},
        {"HTTPS://Updates.Example.cn", true},
        {"https://[2001:db8::1]:8443/x", true},
        {"http://127.0.0.1:40123/releases/a.json", true},
        {"http://127.0.0.1/", true},
        {"http://updates.example.cn/releases/0.3.0.json", false},
        {"http://localhost:8000/", false},
        {"http://127.0.0.1.example.cn/", false},
        {"http://user@127.0.0.1/", false},
        {"https://user:pw@updates.example.cn/", false},
        {"ftp://updates.example.cn/a", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"updates.example.cn/a", false},
        {"", false},
    };
    for (const auto& [url, secure] : cases) EXPECT_EQ(is_secure_address(url), secure) << url;
}

TEST(AddressRules, RedirectsStayOnHttpsOrOnThisMachine) {
    const struct {
        const char* from;
        const char* to;
        bool allowed;
    } cases[] = {
        {"https://a.example.cn/x", "https://cdn.example.cn/x", true},
        {"http://127.0.0.1:1/x", "https://cdn.example.cn/x", true},
        {"http://127.0.0.1:1/x", "http://127.0.0.1:2/y", true},
        {"https://a.example.cn/x", "http://cdn.example.cn/x", false},
        {"https://a.example.cn/x", "http://127.0.0.1:2/y", false},
        {"http://127.0.0.1:1/x", "http://cdn.example.cn/x", false},
        {"http://a.example.cn/x", "http://127.0.0.1:2/y", false},
        {"https://a.example.cn/x", "file:///etc/passwd", false},
        {"https://a.example.cn/x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redirect_allowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

}  // namespace
}  // namespace kestrova::net
