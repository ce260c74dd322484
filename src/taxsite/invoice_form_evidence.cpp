/*
 * Compares what the page shows with the order data and returns one message per difference; an
 * empty list means the form may be submitted. validation_errors covers buyer, lines, line count,
 * total, remark, open suggestion list and page messages, and hands each row to check_line, which
 * adds the figures the site derived. Texts are normalised on both sides first, and amounts are
 * compared as decimals, so no binary rounding enters. Nothing here touches the page, so the result
 * depends only on the arguments.
 */
#include <optional>

#include <fmt/format.h>

#include "core/text.h"
#include "invoice/decimal.h"
#include "taxsite/invoice_form.h"

// What the form must show before "发票开具" may be pressed: every field read back as meant, and
// what the site derives consistent with it.
namespace kestrova::taxsite {

namespace {

using invoice::Decimal;

// Makes an empty value visible in a message, where it would otherwise leave a gap after "当前" or
// "预期".
std::string shown(const std::string& value) { return value.empty() ? "<空>" : value; }

// Unreadable text, zero and negative numbers all give nothing. Callers can then multiply by the
// value or divide by it without a test of their own.
std::optional<Decimal> positive(const std::string& text) {
    auto value = invoice::decimal_or_none(text);
    if (!value || value->sign() <= 0) return std::nullopt;
    return value;
}

// "9%" or "0.09" as 0.09; nothing for an empty or unreadable rate.
std::optional<Decimal> tax_rate_of(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // The early return for empty text is what makes back() valid here. The percent form has no
    // upper limit, while the bare form below must stay under 1.
    if (text.back() == '%') {
        const auto percent = invoice::decimal_or_none(text.substr(0, text.size() - 1));
        if (!percent || percent->sign() < 0) return std::nullopt;
        return Decimal::divide(*percent, Decimal(100));
    }
    const auto rate = invoice::decimal_or_none(text);
    // A bare number of 1 or more is refused rather than taken as a percentage: "13%" gives 0.13,
    // but "13" gives nothing and is reported as unreadable.
    if (!rate || rate->sign() < 0 || *rate >= Decimal(1)) return std::nullopt;
    return rate;
}

Decimal abs(const Decimal& value) { return value.sign() < 0 ? -value : value; }

// Decimal places shown in a number's text ("0.3168" has 4).
std::int64_t places(const Decimal& value) { return value.exponent() < 0 ? -value.exponent() : 0; }

// 1 with exponent -2, that is 0.01. It serves both as the smallest tolerance and as the pattern
// for rounding to two places.
const Decimal& one_cent() {
    static const Decimal cent(1, -2);
    return cent;
}

// Collects the errors of one row under its 1-based prefix. It keeps a reference to the caller's
// list, so it must not outlive that list. The repair step searches for prefix and field name
// together, so both parts have to keep their form.
class LineChecker {
  public:
    LineChecker(std::vector<std::string>& errors, std::size_t row)
        : errors_(errors), prefix_(fmt::format("第 {} 行", row + 1)) {}

    void same_text(const char* what, const std::string& found, const std::string& expected) {
        if (found != expected) mismatch(what, found, expected);
    }

    // An unreadable number on either side is a mismatch, even when both texts are the same.
    void same_number(const char* what, const std::string& found, const std::string& expected) {
        const auto f = invoice::decimal_or_none(found);
        const auto e = invoice::decimal_or_none(expected);
        if (!(f && e && *f == *e)) mismatch(what, found, expected);
    }

    // For row index 1 with an empty quantity where 3 is expected, this adds "第 2 行数量不匹配：当前 <空>，预期
    // 3".
    void mismatch(const char* what, const std::string& found, const std::string& expected) {
        errors_.push_back(fmt::format("{}{}不匹配：当前 {}，预期 {}", prefix_, what, shown(found),
                                      shown(expected)));
    }

    void fault(const std::string& text) { errors_.push_back(prefix_ + text); }

  private:
    std::vector<std::string>& errors_;
    std::string prefix_;
};

// The unit price and tax the site derived, against quantity, amount and rate. The site rounds the
// unit price to the places it shows, and the net amount to cents in its own way, so the price
// times the quantity may miss the amount by the quantity times one unit of the last place, and the
// tax may miss by a cent.
void check_derived(LineChecker& check, const LineState& line, const Decimal& quantity,
                   const Decimal& amount) {
    // Rate and price are judged independently: a missing or unreadable rate is reported, and the
    // unit price is still checked after it. Only the tax check at the end needs the rate.
    const auto rate = tax_rate_of(line.tax_rate);
    if (line.tax_rate.empty()) {
        check.fault("税率/征收率未带出：当前 <空>，预期 所选商品编码的税率");
    } else if (!rate) {
        check.fault("税率/征收率无法识别：当前 " + line.tax_rate);
    }
    const auto price = positive(line.unit_price);
    if (!price) {
        check.fault("单价未由税局反推：当前 " + shown(line.unit_price));
    } else {
        // For a price of 0.3168 and a quantity of 1000 the tolerance is 1000 × 0.0001 = 0.1. For
        // 33.33 and 3 it is 0.03, so an amount of 100 passes, since 99.99 misses it by 0.01. The
        // next line keeps the tolerance from falling below one cent for small quantities or prices
        // with many places.
        Decimal tolerance = quantity * Decimal(1, -places(*price));
        if (tolerance < one_cent()) tolerance = one_cent();
        if (abs(*price * quantity - amount) > tolerance) {
            const auto expected = Decimal::divide(amount, quantity, 13);
            check.fault(fmt::format("单价与数量、金额不一致：当前 {}，预期约 {}", line.unit_price,
                                    expected ? expected->to_display_string() : ""));
        }
    }
    if (!rate) return;
    // The amount includes tax, so the net is the amount divided by 1 + rate. The rate is not
    // negative, so the divisor is at least 1 and the division has a result.
    const auto net = Decimal::divide(amount, Decimal(1) + *rate);
    const auto tax = invoice::decimal_or_none(line.tax_amount);
    // For an amount of 100.00 at 9% the net 91.743… rounds to 91.74 and the expected tax is 8.26,
    // so 8.25 to 8.27 is accepted. Subtracting the rounded net keeps net and tax adding up to the
    // amount.
    const Decimal expected = amount - net->quantize(one_cent(), invoice::Rounding::half_up);
    if (!tax || abs(*tax - expected) > one_cent()) {
        check.fault(fmt::format("税额与金额、税率不一致：当前 {}，预期 {}", shown(line.tax_amount),
                                expected.to_plain_string()));
    }
}

void check_line(std::vector<std::string>& errors, std::size_t row, const RpaLine& expected,
                const LineState& read) {
    const auto n = normalize_form_text;
    LineChecker check(errors, row);
    check.same_text("项目名称", n(read.project_name), expected_project_text(expected));
    check.same_text("规格型号", n(read.spec), n(expected.guige_xinghao));
    check.same_text("单位", n(read.unit), n(expected.danwei));
    // An empty quantity in the order data counts as 1.
    check.same_number("数量", n(read.quantity),
                      n(expected.shuliang).empty() ? "1" : n(expected.shuliang));
    check.same_number("金额小计", n(read.amount), n(expected.jine));
    // The derived figures are checked only when the quantity and amount on the page are both
    // positive, since check_derived divides by the quantity.
    const auto quantity = positive(n(read.quantity));
    const auto amount = positive(n(read.amount));
    if (quantity && amount) {
        // A copy with normalised texts is needed because tax_rate_of looks at the last character:
        // a trailing space after "9%" would hide the percent sign.
        LineState trimmed = read;
        trimmed.unit_price = n(read.unit_price);
        trimmed.tax_rate = n(read.tax_rate);
        trimmed.tax_amount = n(read.tax_amount);
        check_derived(check, trimmed, *quantity, *amount);
    }
}

void compare_buyer(std::vector<std::string>& errors, const char* what, const std::string& found,
                   const std::string& expected) {
    // A field the order data leaves empty is not checked, whatever the page shows in it.
    if (!expected.empty() && found != expected) {
        errors.push_back(fmt::format("{}不匹配：当前 {}，预期 {}", what, shown(found), expected));
    }
}

}  // namespace

// The search keyword takes precedence over the project name, because the option picked from the
// suggestions is the one matching the keyword. The name is what was typed, and it is expected only
// when there is no keyword.
std::string expected_project_text(const RpaLine& line) {
    const std::string keyword = normalize_form_text(line.shousuo_guanjianci);
    return keyword.empty() ? normalize_form_text(line.project_name) : keyword;
}

std::vector<std::string> validation_errors(const RpaData& data, const BuyerState& buyer,
                                           const FormState& form) {
    std::vector<std::string> errors;
    const auto n = normalize_form_text;
    compare_buyer(errors, "购方名称", n(buyer.client_name), n(data.client_name));
    compare_buyer(errors, "购方纳税人识别号", n(buyer.tax_id), n(data.tax_id));

    const auto& expected = data.shangpin_list;
    Decimal total;
    for (std::size_t row = 0; row < expected.size(); ++row) {
        // An expected amount that can't be read adds nothing to the total; same_number reports it
        // if the page has that row.
        if (const auto amount = invoice::decimal_or_none(n(expected[row].jine)))
            total = total + *amount;
        // Rows missing on the page are not compared one by one; the line count error below stands
        // for them, and for surplus rows as well.
        if (row < form.lines.size()) check_line(errors, row, expected[row], form.lines[row]);
    }
    if (form.lines.size() != expected.size()) {
        errors.push_back(
            fmt::format("明细行数不匹配：当前 {}，预期 {}", form.lines.size(), expected.size()));
    }
    const auto shown_total = invoice::decimal_or_none(n(form.total_amount));
    // The total must match exactly, with no tolerance. Rounding to cents is done only for the text
    // of the message.
    if (!shown_total || *shown_total != total) {
        errors.push_back(fmt::format(
            "价税合计不匹配：当前 {}，预期 {}", shown(n(form.total_amount)),
            total.quantize(one_cent(), invoice::Rounding::half_even).to_plain_string()));
    }
    // A browser gives a textarea's value with plain line feeds, so a note holding "\r\n" would
    // differ from its own read-back without this.
    const std::string note = n(core::replace_all(data.note, "\r\n", "\n"));
    // A page without a remark box is an error only when there is a note to put in it. With an
    // empty note the comparison below sees two empty texts and passes.
    if (!form.remark_found && !note.empty()) {
        errors.push_back("备注不匹配：当前 <未找到备注输入框>，预期 " + note);
    } else if (const std::string remark = n(core::replace_all(form.remark, "\r\n", "\n"));
               remark != note) {
        errors.push_back("备注不匹配：当前 " + shown(remark) + "，预期 " + shown(note));
    }
    if (form.popup_visible) errors.push_back("项目名称候选弹层仍未关闭");
    // One message on the page is enough to fail the check. At most the first three are quoted,
    // which keeps the error short.
    if (!form.messages.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < form.messages.size() && i < 3; ++i) {
            joined += (i == 0 ? "" : "；") + form.messages[i];
        }
        errors.push_back("页面存在校验提示：" + joined);
    }
    return errors;
}

}  // namespace kestrova::taxsite
