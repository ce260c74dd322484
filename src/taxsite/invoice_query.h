#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clock.h"
#include "taxsite/site_session.h"

// The tax site's invoice query (发票查询) of the invoices a seller issued: looking up whether an
// invoice exists, and fetching its PDF from there. Nothing here types into the invoice form or
// presses "发票开具".
namespace kestrova::taxsite {

// What is looked for: the seller's invoice for the buyer with this total, issued within the window.
struct InvoiceQuery {
    std::string seller;        // the invoice subject; the site's identity is made this one first
    std::string buyer_name;    // the buyer's full name
    std::string buyer_tax_id;  // empty: an invoice without a buyer tax id
    std::string total_amount;  // the tax-inclusive total
    core::TimePoint from;      // the window, both ends included, to the second
    core::TimePoint to;
};

// One row of the query's result table, as the site shows it.
struct QueriedInvoice {
    std::string invoice_number;
    std::string issued_at;  // "2026-07-15 10:04:05", China time
    std::string buyer_name;
    std::string buyer_tax_id;
    std::string total_amount;

    bool operator==(const QueriedInvoice&) const = default;
};

// The query page could not be reached or did not show its result; the text says which step.
class InvoiceQueryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether a listed row is the invoice looked for: the same buyer name and tax id (case aside), the
// same total as a number, and a time within the window. The site's own filters are looser (a part
// of the name, whole days).
bool query_matches(const QueriedInvoice& row, const InvoiceQuery& query);

// A time as the site shows it: China time, "%Y-%m-%d %H:%M:%S".
std::string site_time_text(core::TimePoint time);

// Brings the tab to the query page for the seller: the workbench, the identity checked (switched
// when it is another taxpayer, and confirmed), then the tile "发票查询统计". Throws
// InvoiceQueryError when a step does not complete, LoginPageShown on the login page.
void open_invoice_query(SiteSession& site, const std::string& seller);

// The site's filters: dates YYYY-MM-DD, a part of the buyer's name, the tax id, the total.
struct InvoiceQueryFilters {
    std::string start_date;
    std::string end_date;
    std::string buyer_name;
    std::string buyer_tax_id;
    std::string total_amount;
};

// On the query page: types the filters, presses "查询" and hands each result page's rows to visit,
// in the site's order, pressing "下一页" until the last page or until visit answers false (that
// page stays shown). Every wait is for a result body put up after the press, never the one before
// nor a hidden copy. Throws InvoiceQueryError when a result does not show or the site reports an
// error.
using QueryPageVisitor = std::function<bool(const std::vector<QueriedInvoice>&)>;
void browse_invoice_query(SiteSession& site, const InvoiceQueryFilters& filters,
                          const QueryPageVisitor& visit);

// Opens the query page for the query's seller and answers every listed row that matches it,
// across all pages, in the site's order.
std::vector<QueriedInvoice> search_issued_invoices(SiteSession& site, const InvoiceQuery& query);

// On the query page: finds the listed invoice again and downloads its PDF through its row's
// "下载PDF" into the directory as "{cleaned buyer}_{number}.pdf" (through the staging directory, as
// the result page's download does); the absolute path, or nothing with the reason written to the
// session's sink.
std::optional<std::filesystem::path> download_queried_invoice_pdf(
    SiteSession& site, const QueriedInvoice& invoice, const std::filesystem::path& download_dir);

}  // namespace kestrova::taxsite
