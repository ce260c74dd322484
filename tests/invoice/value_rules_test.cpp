/*
 * Checks the validators of invoice values by the exact message they return, where an empty string
 * means the value is accepted. A table test wraps the validators in lambdas of one shape, so one
 * loop can run all its rows. Two further tests call the functions directly, for values that may
 * stay empty and for whole lists of lines. Messages are compared as full text, so a reworded
 * message fails here as well as a changed limit.
 */
#include "invoice/value_rules.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrova::invoice {
namespace {

// The check member decides which validator runs; the rule text is only printed when a row fails.
struct RuleCase {
    const char* rule;
    std::function<std::string(std::string_view)> check;
    std::string input;
    std::string expected;  // empty: accepted
};

std::vector<RuleCase> rule_cases() {
    // The lambdas reduce validators with different parameter lists to one text argument. They
    // capture nothing, so the copies held in the table stay valid after this function returns.
    const auto amount = [](std::string_view t) { return line_amount_error(t); };
    const auto total = [](std::string_view t) { return invoice_amount_error(t); };
    const auto price = [](std::string_view t) { return unit_price_error(t); };
    const auto quantity = [](std::string_view t) { return quantity_error(t); };
    const auto tax_id = [](std::string_view t) { return tax_id_error(t); };
    // Same validator as the row above, with the flag that makes the value required: "" passes
    // through tax_id but gives "请输入纳税人识别号" here.
    const auto required_tax_id = [](std::string_view t) { return tax_id_error(t, true); };
    const auto email = [](std::string_view t) { return email_error(t, false, "邮箱地址"); };
    const auto port = [](std::string_view t) { return smtp_port_error(t); };
    const auto name = [](std::string_view t) { return name_error(t, true, "商品名称"); };
    const std::string hundred(NAME_MAX_CHARS, 'a');
    // A Chinese character such as "名" takes three bytes in UTF-8, so 100 of them fill 300 bytes.
    // The row that accepts this text therefore holds only while the limit counts characters and
    // not bytes.
    std::string hundred_hanzi;
    for (std::size_t i = 0; i < NAME_MAX_CHARS; ++i) hundred_hanzi += "名";
    // Many rows sit on both sides of a limit: 99999999.99 passes and 100000000 does not; a price
    // with six decimals passes and 0.3240625 with seven does not; port 65535 passes and 65536 does
    // not. Exponents are read as numbers, so 1E+2 is accepted as 100 and 1E+15 is over the limit.
    // A tax id of 16 characters fails although 15 and 17 pass.
    return {
        {"amount", amount, "120.5", ""},
        {"amount", amount, " 88.50 ", ""},
        {"amount", amount, "99999999.99", ""},
        {"amount", amount, "1E+2", ""},
        {"amount", amount, "0", "金额必须大于 0"},
        {"amount", amount, "-100", "金额必须大于 0"},
        {"amount", amount, "abc", "金额必须是数字"},
        {"amount", amount, "", "请输入金额"},
        {"amount", amount, "1.005", "金额最多保留 2 位小数"},
        {"amount", amount, "1.12345678901234567890", "金额最多保留 2 位小数"},
        {"amount", amount, "100000000", "金额不能超过 99999999.99"},
        {"total", total, "-5", "开票金额必须大于 0"},
        {"total", total, "1000000000000000", "开票金额不能超过 99999999.99"},
        {"total", total, "1E+15", "开票金额不能超过 99999999.99"},
        {"price", price, "0.324063", ""},
        {"price", price, "0.3240625", "单价最多保留 6 位小数"},
        {"price", price, "abc", "单价必须是数字"},
        {"price", price, "NaN", "单价必须是数字"},
        {"price", price, "Infinity", "单价必须是数字"},
        {"quantity", quantity, "1.23456789", ""},
        {"quantity", quantity, "0.0000000000001", ""},
        {"quantity", quantity, "0", "数量必须大于 0"},
        {"quantity", quantity, "-3", "数量必须大于 0"},
        {"quantity", quantity, "三", "数量必须是数字"},
        {"quantity", quantity, "0.12345678901234567890", "数量最多保留 13 位小数"},
        {"quantity", quantity, "1000000000000000", "数量不能超过 99999999"},
        {"tax id", tax_id, "91340100MA2N0XXXX1", ""},
        {"tax id", tax_id, "123456789012345", ""},
        {"tax id", tax_id, "12345678901234567", ""},
        {"tax id", tax_id, "12345678901234567890", ""},
        {"tax id", tax_id, "", ""},
        {"tax id", required_tax_id, "", "请输入纳税人识别号"},
        {"tax id", tax_id, "123", "纳税人识别号应为 15、17、18 或 20 位数字或大写字母"},
        {"tax id", tax_id, "1234567890123456",
         "纳税人识别号应为 15、17、18 或 20 位数字或大写字母"},
        {"tax id", tax_id, "91340100ma2n0xxxx1",
         "纳税人识别号应为 15、17、18 或 20 位数字或大写字母"},
        {"tax id", tax_id, "9134010 MA2N0XXX1",
         "纳税人识别号应为 15、17、18 或 20 位数字或大写字母"},
        {"email", email, "buyer@example.com", ""},
        {"email", email, "first.last+tag@mail.example.com.cn", ""},
        {"email", email, "", ""},
        {"email", email, "财务@云帆.cn", ""},
        {"email", email, "财务@云帆", "邮箱地址格式不正确，例如 name@example.com"},
        {"email", email, "abc@", "邮箱地址格式不正确，例如 name@example.com"},
        {"email", email, "x@", "邮箱地址格式不正确，例如 name@example.com"},
        {"email", email, "not-an-email", "邮箱地址格式不正确，例如 name@example.com"},
        {"email", email, "@example.com", "邮箱地址格式不正确，例如 name@example.com"},
        {"email", email, "a@localhost", "邮箱地址格式不正确，例如 name@example.com"},
        {"email", email, "a..b@example.com", "邮箱地址格式不正确，例如 name@example.com"},
        {"email", email, "a b@example.com", "邮箱地址格式不正确，例如 name@example.com"},
        {"email", email, "a@exa_mple.com", "邮箱地址格式不正确，例如 name@example.com"},
        {"email", email, "a@-example.com", "邮箱地址格式不正确，例如 name@example.com"},
        {"email", email, "a@example.c", "邮箱地址格式不正确，例如 name@example.com"},
        {"port", port, "465", ""},
        {"port", port, "1", ""},
        {"port", port, "65535", ""},
        {"port", port, "0", "SMTP端口应为 1 到 65535 之间的整数"},
        {"port", port, "65536", "SMTP端口应为 1 到 65535 之间的整数"},
        {"port", port, "abc", "SMTP端口应为 1 到 65535 之间的整数"},
        {"port", port, "-25", "SMTP端口应为 1 到 65535 之间的整数"},
        {"port", port, "99999999999", "SMTP端口应为 1 到 65535 之间的整数"},
        {"port", port, "", "请输入SMTP端口"},
        {"name", name, hundred, ""},
        {"name", name, hundred_hanzi, ""},
        {"name", name, hundred + "a", "商品名称最多 100 个字"},
        {"name", name, std::string(5000, 'x'), "商品名称最多 100 个字"},
        {"name", name, "  ", "请输入商品名称"},
    };
}

TEST(ValueRules, EachKindOfValueByTable) {
    for (const RuleCase& c : rule_cases()) {
        // EXPECT_EQ carries on after a failure, so one run reports every broken row. The quotes
        // around the input make blanks visible.
        EXPECT_EQ(c.check(c.input), c.expected) << c.rule << ": \"" << c.input << "\"";
    }
}

TEST(ValueRules, OptionalValuesMayStayEmptyButNotBlankNames) {
    // The flag says whether a value is required, and the last argument is the label used in
    // messages. The table's blank name is refused because its lambda passes true.
    EXPECT_EQ(name_error("", false, "规格"), "");
    // Three blanks count as no address at all, not as a badly formed one.
    EXPECT_EQ(email_error("   "), "");
    EXPECT_EQ(email_error("", true), "请输入邮箱");
}

TEST(ValueRules, LinesNameTheFirstBrokenRuleAndTheirSum) {
    const auto line = [](std::string name, std::string quantity, std::string price,
                         std::string amount) {
        return model::InvoiceLine{.product_name = std::move(name),
                                  .quantity = std::move(quantity),
                                  .unit_price = std::move(price),
                                  .amount = std::move(amount)};
    };
    // The second line has no name, price or amount, and its quantity of 0 is not held against it.
    // The next check refuses the same quantity on a line that is named.
    EXPECT_EQ(lines_error({line("咨询服务", "2", "50", "100"), line("", "0", "", "")}), "");
    // Line numbers in the message count from 1, so the entry at index 1 is reported as "第 2 行".
    EXPECT_EQ(lines_error({line("咨询服务", "2", "50", "100"), line("运费", "0", "5", "5")}),
              "第 2 行商品：数量必须大于 0");
    EXPECT_EQ(lines_error({line(std::string(101, 'n'), "1", "1", "1")}),
              "第 1 行商品：商品名称最多 100 个字");
    // Each amount is below 99999999.99, but together they make 120000000. The message names no
    // line because no single line breaks the rule.
    EXPECT_EQ(lines_error({line("甲", "1", "60000000", "60000000"),
                           line("乙", "1", "60000000", "60000000")}),
              "商品合计金额不能超过 99999999.99");
}

}  // namespace
}  // namespace kestrova::invoice
