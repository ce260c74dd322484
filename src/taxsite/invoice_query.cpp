/*
 * Runs the site's invoice query from the workbench to a list of matching rows. Opening the query
 * page checks the seller's identity first, because the query page doesn't show it. Browsing then
 * types the filters, presses the query button and hands each page of rows to a visitor, which
 * decides whether to go on. Before each press the results on the page are marked, and the wait
 * after it accepts a fresh result only. The search puts both together and filters the rows again,
 * since the site matches more loosely than the caller needs.
 */
#include "taxsite/invoice_query.h"

#include <utility>

#include "core/text.h"
#include "invoice/datetime_display.h"
#include "invoice/decimal.h"
#include "taxsite/navigation.h"
#include "taxsite/site_home.h"

namespace kestrova::taxsite {

namespace {

using cdp::Locator;

// The page after a click of its menu entry or tile, and a result after "查询" or "下一页".
constexpr double PAGE_SECONDS = 15.0;
constexpr double RESULT_SECONDS = 20.0;
// A query that lists more pages than this is not read to the end.
constexpr int MAX_PAGES = 50;

// The whole button text must be equal once spaces are collapsed, so "查询" doesn't pick a button
// that merely contains the word.
Locator button_named(const std::string& text) {
    return Locator::xpath("//button[normalize-space(.)=" + xpath_string(text) + "]");
}

Locator query_page_mark() { return Locator::css("input[name=\"gmfmc\"]"); }

void click_ready(SiteSession& site, const Locator& locator, const std::string& what) {
    auto element = site.await_ready(locator, PAGE_SECONDS);
    if (!element) throw InvoiceQueryError("发票查询：未找到" + what);
    element->click();
}

void type_filter(SiteSession& site, const char* name, const std::string& value) {
    auto input =
        site.require(Locator::css(std::string("input[name=\"") + name + "\"]"), PAGE_SECONDS);
    // The value is read back after typing. A filter the page dropped or altered would query
    // something else, and an empty answer could then pass for a missing invoice.
    input.type(value, true);
    if (input.value() != value) {
        throw InvoiceQueryError(std::string("发票查询：查询条件未能填入（") + name + "）");
    }
}

QueriedInvoice row_from(const nlohmann::json& row) {
    // A missing key becomes an empty string, but a key holding another type makes the JSON library
    // throw.
    return {row.value("invoice_number", ""), row.value("issued_at", ""),
            row.value("buyer_name", ""), row.value("buyer_tax_id", ""),
            row.value("total_amount", "")};
}

// The result that the last press put up.
nlohmann::json await_result(SiteSession& site) {
    const auto result =
        site.await({"发票查询结果显示", "return M.query.freshResult();"}, RESULT_SECONDS);
    if (!result) {
        // Checked before the general error, so an expired login is reported as such and not as a
        // result that failed to show.
        site.abort_if_logged_out();
        throw InvoiceQueryError("发票查询：查询结果未显示");
    }
    if (result->value("state", "") == "error") {
        throw InvoiceQueryError("发票查询：税局提示「" + result->value("text", "") + "」");
    }
    return *result;
}

bool same_amount(const std::string& a, const std::string& b) {
    // Compares numbers, not text: "100" equals "100.00". Two unreadable amounts are never the
    // same, even when their texts are.
    const auto left = invoice::decimal_or_none(a);
    const auto right = invoice::decimal_or_none(b);
    return left && right && *left == *right;
}

}  // namespace

std::string site_time_text(core::TimePoint time) {
    return invoice::format_client_datetime(core::format_iso_utc(time));
}

bool query_matches(const QueriedInvoice& row, const InvoiceQuery& query) {
    // Times are compared as text, which works because the fixed-width form, year first, sorts
    // chronologically: "2026-07-15 09:59:59" comes before "2026-07-15 10:04:05". A row without a
    // time fails the lower bound.
    return core::trim(row.buyer_name) == core::trim(query.buyer_name) &&
           core::to_lower_ascii(core::trim(row.buyer_tax_id)) ==
               core::to_lower_ascii(core::trim(query.buyer_tax_id)) &&
           same_amount(row.total_amount, query.total_amount) &&
           row.issued_at >= site_time_text(query.from) && row.issued_at <= site_time_text(query.to);
}

void open_invoice_query(SiteSession& site, const std::string& seller) {
    site.say("\n🚀 [模块] 打开税局【发票查询】...");
    // The identity shows on the workbench only.
    if (!return_to_workbench(site)) throw InvoiceQueryError("发票查询：未能进入税局工作台");
    if (!ensure_correct_identity(site, seller)) {
        throw InvoiceQueryError("发票查询：身份检测及切换未完成");
    }
    click_ready(site, Locator::text_equals("发票查询统计"), "【发票查询统计】");
    if (!site.wait_displayed(query_page_mark(), PAGE_SECONDS)) {
        throw InvoiceQueryError("发票查询：查询页面未显示");
    }
    site.say("✅ 已进入发票查询页面");
}

void browse_invoice_query(SiteSession& site, const InvoiceQueryFilters& filters,
                          const QueryPageVisitor& visit) {
    type_filter(site, "kprqq", filters.start_date);
    type_filter(site, "kprqz", filters.end_date);
    type_filter(site, "gmfmc", filters.buyer_name);
    type_filter(site, "gmfnsrsbh", filters.buyer_tax_id);
    type_filter(site, "jshj", filters.total_amount);
    // Must come before the press: marking afterwards could mark the new result too, and the wait
    // would then run out.
    site.script("return M.query.markResults();");
    click_ready(site, button_named("查询"), "【查询】按钮");
    for (int page = 1;; ++page) {
        const auto result = await_result(site);
        if (result.value("state", "") == "empty") {
            site.say("发票查询：暂无数据");
            return;
        }
        // The page shown must be the one this loop counts, or rows would be read twice or skipped.
        // A result without a page number reads as 0 and is refused.
        if (result.value("page", 0) != page) {
            throw InvoiceQueryError("发票查询：结果页码不符（预期第 " + std::to_string(page) +
                                    " 页）");
        }
        std::vector<QueriedInvoice> rows;
        for (const auto& row : result.value("rows", nlohmann::json::array())) {
            rows.push_back(row_from(row));
        }
        site.say("发票查询：第 " + std::to_string(page) + "/" +
                 std::to_string(result.value("pages", 1)) + " 页，" + std::to_string(rows.size()) +
                 " 条");
        // Tested before the page limit, so a query of exactly 50 pages completes. One of 51 throws
        // after the fiftieth page was visited.
        if (!visit(rows) || page >= result.value("pages", 1)) return;
        if (page >= MAX_PAGES) {
            throw InvoiceQueryError("发票查询：结果超过 " + std::to_string(MAX_PAGES) +
                                    " 页，请缩小查询范围");
        }
        site.script("return M.query.markResults();");
        click_ready(site, button_named("下一页"), "【下一页】按钮");
    }
}

std::vector<QueriedInvoice> search_issued_invoices(SiteSession& site, const InvoiceQuery& query) {
    open_invoice_query(site, query.seller);
    // Cuts "2026-07-15 10:04:05" to "2026-07-15". The site then lists whole days, and
    // query_matches brings the rows back to the exact window.
    const InvoiceQueryFilters filters{site_time_text(query.from).substr(0, 10),
                                      site_time_text(query.to).substr(0, 10), query.buyer_name,
                                      query.buyer_tax_id, query.total_amount};
    std::vector<QueriedInvoice> matches;
    browse_invoice_query(site, filters, [&](const std::vector<QueriedInvoice>& rows) {
        for (const auto& row : rows) {
            if (query_matches(row, query)) matches.push_back(row);
        }
        // Keeps paging after a match, so that a second matching invoice is seen and the caller can
        // tell one from several.
        return true;
    });
    site.say("发票查询：符合条件的发票 " + std::to_string(matches.size()) + " 张");
    return matches;
}

}  // namespace kestrova::taxsite
