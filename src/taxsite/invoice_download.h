#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "taxsite/site_session.h"

// The issued invoice's page: its number, its buyer's name and its PDF.
namespace kestrova::taxsite {

// The 数电发票号码 digits, or nothing.
std::optional<std::string> get_invoice_number(SiteSession& site);
// The buyer name as the page shows it, or nothing.
std::optional<std::string> get_buyer_name(SiteSession& site);

// Points the browser's downloads at the staging directory of the final path's folder (leftovers
// of an earlier download moved aside first), names the next download after the final path, calls
// click and waits for that one PDF to complete; the final path once the PDF is there, or nothing
// when none came within the PDF time-out. Throws when the browser would not take the directory or
// several new PDFs appeared.
std::optional<std::filesystem::path> download_by_click(SiteSession& site,
                                                       const std::filesystem::path& final_path,
                                                       const std::function<void()>& click);

// Downloads the PDF into the staging directory and moves it to
// "{cleaned buyer}_{number}.pdf" in the final directory; the absolute final path, or nothing.
// Every failure is a "[download]" line (only LoginPageShown passes). Leftovers of an earlier
// download are moved aside first.
std::optional<std::filesystem::path> download_invoice_pdf(
    SiteSession& site, const std::filesystem::path& download_dir);

}  // namespace kestrova::taxsite
