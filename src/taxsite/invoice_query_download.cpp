/*
 * Fetches one invoice's PDF from the query page, which must already be open. It settles the final
 * file path first, then repeats the query with filters taken from the invoice itself, pages to its
 * row and presses the download button there. Failures end as a line in the session's log and an
 * empty result.
 */
#include "core/paths.h"
#include "taxsite/download_staging.h"
#include "taxsite/invoice_download.h"
#include "taxsite/invoice_query.h"

namespace kestrova::taxsite {

namespace fs = std::filesystem;

namespace {

constexpr double BUTTON_SECONDS = 10.0;

// The number cell must equal the number exactly, and the button is sought inside that same row, so
// a neighbouring invoice's PDF can't be taken.
cdp::Locator row_download_button(const std::string& number) {
    return cdp::Locator::xpath(
        "//tr[contains(@class, \"query-row\")][td[contains(@class, \"col-number\") and "
        "normalize-space(.)=" +
        xpath_string(number) + "]]//button[contains(normalize-space(.), \"下载\")]");
}

// Shows the result page that lists the invoice; false when the query no longer lists it.
bool show_row(SiteSession& site, const QueriedInvoice& invoice) {
    // One day serves as both ends of the range: an invoice of "2026-07-15 10:04:05" is queried
    // from 2026-07-15 to 2026-07-15.
    const auto day = invoice.issued_at.substr(0, 10);
    bool found = false;
    browse_invoice_query(site,
                         {day, day, invoice.buyer_name, invoice.buyer_tax_id, invoice.total_amount},
                         [&](const std::vector<QueriedInvoice>& rows) {
                             for (const auto& row : rows) {
                                 if (row.invoice_number == invoice.invoice_number) found = true;
                             }
                             // Stopping at the found row leaves its page displayed, which the
                             // button lookup afterwards relies on.
                             return !found;
                         });
    return found;
}

}  // namespace

std::optional<fs::path> download_queried_invoice_pdf(SiteSession& site,
                                                     const QueriedInvoice& invoice,
                                                     const fs::path& download_dir) {
    try {
        const auto final_dir = fs::absolute(download_dir);
        fs::create_directories(final_dir);
        const auto file_name =
            clean_buyer_name(invoice.buyer_name) + "_" + invoice.invoice_number + ".pdf";
        const auto final_path = final_dir / core::path_from_utf8(file_name);
        // A complete file from an earlier call is returned without touching the site, so repeating
        // the call is cheap.
        if (is_complete_pdf(final_path)) return final_path;

        if (!show_row(site, invoice)) {
            site.say("[download] the query no longer lists invoice " + invoice.invoice_number);
            return std::nullopt;
        }
        auto button = site.await_ready(row_download_button(invoice.invoice_number), BUTTON_SECONDS);
        if (!button) {
            site.say("[download] no download button in the row of " + invoice.invoice_number);
            return std::nullopt;
        }
        if (auto accepted = download_by_click(site, final_path, [&button] { button->click(); })) {
            site.say("[download] invoice PDF ready: " + core::path_to_utf8(*accepted));
            return accepted;
        }
        // Reached when the click gave no accepted file. Like the handler below, it ends in an
        // empty result.
        site.say("[download] the invoice PDF was not downloaded from the query");
    } catch (const std::exception& error) {
        site.say(std::string("[download] invoice PDF download from the query failed: ") +
                 error.what());
    }
    return std::nullopt;
}

}  // namespace kestrova::taxsite
