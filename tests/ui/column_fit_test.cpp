// The room a wide table leaves over goes to its name columns, in proportion to their widths.
#include "ui/logic/column_fit.h"

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

TEST(ColumnFit, TheRoomLeftGoesToTheNameColumnsOnly) {
    const std::vector<int> base = {160, 260, 110, 190, 80};  // sum 800
    struct Case {
        int available;
        std::vector<int> extra;
    };
    const Case cases[] = {
        {800, {0, 0, 0, 0, 0}},
        {700, {0, 0, 0, 0, 0}},  // too narrow: the columns keep their widths, the table scrolls
        {1150, {160, 0, 0, 190, 0}},
        // The rounding rest goes to the last name column: the table is filled exactly.
        {801, {0, 0, 0, 1, 0}},
        {1153, {161, 0, 0, 192, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<int> extra = extra_column_widths(base, {0, 3}, c.available);
        EXPECT_EQ(extra, c.extra) << c.available;
        int sum = 0;
        for (std::size_t i = 0; i < base.size(); ++i) sum += base[i] + extra[i];
        EXPECT_EQ(sum, std::max(800, c.available)) << c.available;
    }
    EXPECT_EQ(extra_column_widths(base, {}, 1000), std::vector<int>(5, 0));
    EXPECT_EQ(extra_column_widths(base, {9}, 1000), std::vector<int>(5, 0));
}

}  // namespace
}  // namespace kestrova::ui
