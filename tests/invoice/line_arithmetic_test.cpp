#include "invoice/line_arithmetic.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "line_builder.h"

namespace kestrova::invoice {
namespace {

struct LineCase {
    const char* quantity;
    const char* unit_price;
    const char* amount;
    bool prefer_amount;
    LineAmounts expected;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << "(" << c.quantity << ", " << c.unit_price << ", " << c.amount << ", "
         << (c.prefer_amount ? "prefer amount" : "prefer price") << ")";
}

class RecalculateLine : public testing::TestWithParam<LineCase> {};

TEST_P(RecalculateLine, GivesQuantityPriceAndAmount) {
    const LineCase& c = GetParam();
    const LineAmounts result =
        recalculate_invoice_line(c.quantity, c.unit_price, c.amount, c.prefer_amount);
    EXPECT_EQ(result.quantity, c.expected.quantity);
    EXPECT_EQ(result.unit_price, c.expected.unit_price);
    EXPECT_EQ(result.amount, c.expected.amount);
}

// The rules' own table.
INSTANTIATE_TEST_SUITE_P(
    RuleTable, RecalculateLine,
    testing::Values(LineCase{"3", "40.00", "0", false, {"3", "40", "120"}},
                    LineCase{"2", "0", "100.00", false, {"2", "50", "100"}},
                    LineCase{"2", "40.00", "120.00", true, {"2", "60", "120"}},
                    LineCase{"160", "0.32", "51.85", true, {"160", "0.324063", "51.85"}},
                    LineCase{"3", "", "100", false, {"3", "33.333333", "100"}},
                    LineCase{"7", "", "100", true, {"7", "14.285714", "100"}},
                    LineCase{"", "10", "", false, {"1", "10", "10"}},
                    LineCase{"-2", "10", "", false, {"1", "10", "10"}},
                    LineCase{"0", "10", "", false, {"1", "10", "10"}},
                    LineCase{"abc", "5", "", false, {"1", "5", "5"}},
                    LineCase{"2", "abc", "9", false, {"2", "4.5", "9"}},
                    LineCase{"2", "-5", "9", false, {"2", "4.5", "9"}},
                    LineCase{"2", "", "", false, {"2", "0", "0"}},
                    LineCase{"1", "", "-3", false, {"1", "0", "0"}},
                    LineCase{"3", "0.835", "", false, {"3", "0.835", "2.5"}},
                    LineCase{"1", "0.125", "", false, {"1", "0.125", "0.12"}},
                    LineCase{"1", "0.135", "", false, {"1", "0.135", "0.14"}},
                    LineCase{"1", "", "10.005", false, {"1", "10.005", "10"}},
                    LineCase{"1", "33.3333333", "", false, {"1", "33.333333", "33.33"}},
                    LineCase{"1.23456789", "1", "", false, {"1.23456789", "1", "1.23"}}));

// What matters to money beyond the table; every expectation is what the same rules give with
// Python's decimal module (bench/invoice/reference_rules.py).
INSTANTIATE_TEST_SUITE_P(
    MoneyEdges, RecalculateLine,
    testing::Values(
        // Price ties round half up at 6 places, the amount then half even at cents.
        LineCase{"3", "0.3240625", "", false, {"3", "0.324063", "0.97"}},
        LineCase{"1", "0.0000005", "", false, {"1", "0.000001", "0"}},
        LineCase{"1", "0.0000004999", "", false, {"1", "0", "0"}},
        // Price derived from a tiny amount; the amount itself rounds to 0.
        LineCase{"3", "", "0.01", true, {"3", "0.003333", "0.01"}},
        LineCase{"3", "", "0.004", false, {"3", "0.001333", "0"}},
        LineCase{"7", "1", "0.001", true, {"7", "0.000143", "0"}},
        // Exponent forms, full-width digits, underscores and blanks read as numbers.
        LineCase{"1E+2", "0.5", "", false, {"100", "0.5", "50"}},
        LineCase{"2.5E-1", "4", "", false, {"0.25", "4", "1"}},
        LineCase{"1e3", "", "1E+4", true, {"1000", "10", "10000"}},
        LineCase{"\uff11\uff12", "\uff18.\uff15", "", false, {"12", "8.5", "102"}},
        LineCase{"1_000", "0.01", "", false, {"1000", "0.01", "10"}},
        LineCase{" 2 ", "\u30003.50\u3000", "", false, {"2", "3.5", "7"}},
        // Not-a-number, infinities and absurd exponents count as absent.
        LineCase{"NaN", "5", "", false, {"1", "5", "5"}},
        LineCase{"2", "Infinity", "9", false, {"2", "4.5", "9"}},
        LineCase{"2", "5", "-Infinity", true, {"2", "5", "10"}},
        LineCase{"1E+999999999", "5", "", false, {"1", "5", "5"}},
        // Negative zero is not positive.
        LineCase{"-0", "2", "", false, {"1", "2", "2"}},
        LineCase{"2", "-0.00", "3", false, {"2", "1.5", "3"}},
        // Very long quantities are never rounded themselves.
        LineCase{"1234567890123456789012.345678",
                 "1.000001",
                 "",
                 false,
                 {"1234567890123456789012.345678", "1.000001", "1234569124691346912469.13"}},
        LineCase{"1.234567890123456789012345678",
                 "3.333333",
                 "",
                 false,
                 {"1.234567890123456789012345678", "3.333333", "4.12"}},
        LineCase{"12345678901234567890.5",
                 "2",
                 "",
                 false,
                 {"12345678901234567890.5", "2", "24691357802469135781"}},
        LineCase{"0.0000000000000000000000000001",
                 "1",
                 "",
                 false,
                 {"0.0000000000000000000000000001", "1", "0"}},
        // The product is taken at 28 significant digits before it goes to cents: here that leaves
        // an exact tie, which goes to the even cent.
        LineCase{"0.0050000000000000000000000000001",
                 "1",
                 "",
                 false,
                 {"0.0050000000000000000000000000001", "1", "0"}},
        LineCase{"1.0000000000000000000000000001",
                 "0.005",
                 "",
                 false,
                 {"1.0000000000000000000000000001", "0.005", "0"}}));

TEST(RecalculateLineLimits, HugeValuesNeverFailAndStayExact) {
    // Far beyond what the working precision can round to cents: the result is still exact.
    const LineAmounts result = recalculate_invoice_line("3", "", "1E+40", true);
    EXPECT_EQ(result.amount, std::string("1").append(40, '0'));
    EXPECT_EQ(result.unit_price, "3333333333333333333333333333000000000000");
}

TEST(NormalizeTaskEditItems, RecalculatesEveryNamedLineAndTotals) {
    InvoiceLine a = named_line("服务A", "2", "0", "100.00");
    a.product_id = "p-1";
    a.search_keyword = "*服务*A";
    InvoiceLine b = named_line("服务B", "1", "20.00", "");
    const std::vector<InvoiceLine> input = {a, b};

    const NormalizedLines result = normalize_task_edit_items(input);

    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(result.items[0].product_id, "p-1");
    EXPECT_EQ(result.items[0].search_keyword, "*服务*A");
    EXPECT_EQ(result.items[0].unit_price, "50");
    EXPECT_EQ(result.items[0].amount, "100");
    EXPECT_EQ(result.items[1].amount, "20");
    EXPECT_EQ(result.total_amount, "120");
    EXPECT_EQ(input[0].unit_price, "0");  // the input is never changed
}

struct SingleTotalCase {
    const char* total;
    bool prefer_single_total;
    LineAmounts expected;
    const char* expected_total;
};

TEST(NormalizeTaskEditItems, SingleTotalRule) {
    const std::vector<SingleTotalCase> cases = {
        {"120.00", true, {"2", "60", "120"}, "120"}, {"120.005", true, {"2", "60", "120"}, "120"},
        {"121", true, {"2", "60.5", "121"}, "121"},  {"120.00", false, {"2", "40", "80"}, "80"},
        {"0", true, {"2", "40", "80"}, "80"},        {"", true, {"2", "40", "80"}, "80"},
        {"abc", true, {"2", "40", "80"}, "80"},      {"-5", true, {"2", "40", "80"}, "80"},
    };
    for (const SingleTotalCase& c : cases) {
        const NormalizedLines result = normalize_task_edit_items(
            {named_line("服务", "2", "40.00", "80.00")}, c.total, c.prefer_single_total);
        ASSERT_EQ(result.items.size(), 1u) << c.total;
        EXPECT_EQ(result.items[0].quantity, c.expected.quantity) << c.total;
        EXPECT_EQ(result.items[0].unit_price, c.expected.unit_price) << c.total;
        EXPECT_EQ(result.items[0].amount, c.expected.amount) << c.total;
        EXPECT_EQ(result.total_amount, c.expected_total) << c.total;
    }
}

TEST(NormalizeTaskEditItems, SingleTotalDerivesPriceFromTheRoundedTotal) {
    // Amount 100.005 rounds to 100 first, so the price is 100 / 3, not 100.005 / 3.
    const NormalizedLines result =
        normalize_task_edit_items({named_line("服务", "3", "1", "")}, "100.005", true);
    EXPECT_EQ(result.items[0].unit_price, "33.333333");
    EXPECT_EQ(result.items[0].amount, "100");
    EXPECT_EQ(result.total_amount, "100");
}

TEST(NormalizeTaskEditItems, TwoNamedLinesIgnoreTheTotal) {
    const NormalizedLines result =
        normalize_task_edit_items({named_line("A", "1", "10", ""), named_line("B", "2", "5", ""),
                                   named_line("  ", "9", "9", "")},
                                  "50", true);
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(result.total_amount, "20");
}

TEST(NormalizeTaskEditItems, UnnamedLinesDropAndBlankFieldsGetDefaults) {
    EXPECT_EQ(normalize_task_edit_items({named_line(" \u3000 ", "1", "5", "")}),
              (NormalizedLines{{}, "0"}));
    EXPECT_EQ(normalize_task_edit_items({}), (NormalizedLines{{}, "0"}));

    InvoiceLine blank = named_line(" 服务 ", "", "", "");
    blank.unit = "  ";
    blank.spec = " 10kg ";
    blank.product_id = " p-9 ";
    const NormalizedLines result = normalize_task_edit_items({blank});
    ASSERT_EQ(result.items.size(), 1u);
    const InvoiceLine& out = result.items[0];
    EXPECT_EQ(out.product_name, "服务");
    EXPECT_EQ(out.product_id, "p-9");
    EXPECT_EQ(out.spec, "10kg");
    EXPECT_EQ(out.unit, "项");
    EXPECT_EQ(out.quantity, "1");
    EXPECT_EQ(out.unit_price, "0");
    EXPECT_EQ(out.amount, "0");
}

TEST(NormalizeTaskEditItems, TotalIsTheExactSumOfRoundedAmounts) {
    // Each line to cents first (0.835 x 3 = 2.505 -> 2.50), then the sum.
    const NormalizedLines result = normalize_task_edit_items({named_line("A", "3", "0.835", ""),
                                                              named_line("B", "1", "0.125", ""),
                                                              named_line("C", "1", "0.135", "")});
    EXPECT_EQ(result.items[0].amount, "2.5");
    EXPECT_EQ(result.total_amount, "2.76");
}

}  // namespace
}  // namespace kestrova::invoice
