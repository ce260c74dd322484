#include "core/version.h"

#include <gtest/gtest.h>

namespace kestrova::core {
namespace {

struct VersionCase {
    const char* left;
    const char* right;
    int expected;
};

class CompareVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(CompareVersions, OrdersAsNumbers) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(compare_versions(c.left, c.right), c.expected) << c.left << " vs " << c.right;
    EXPECT_EQ(compare_versions(c.right, c.left), -c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareVersions,
    ::testing::Values(VersionCase{"0.2.75", "0.2.75.0", 0}, VersionCase{"0.2.10", "0.2.9", 1},
                      VersionCase{"1.2-beta", "1.2.0", 0}, VersionCase{"1.2_3", "1.2.3", 0},
                      VersionCase{"a.1", "0.1", 0}, VersionCase{"", "0", 0},
                      VersionCase{"", "0.0.1", -1}, VersionCase{"1.10rc2", "1.9", 1},
                      VersionCase{"007", "7", 0},
                      VersionCase{"99999999999999999999999.1", "99999999999999999999998.9", 1}));

}  // namespace
}  // namespace kestrova::core
