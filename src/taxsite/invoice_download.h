#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "taxsite/site_session.h"

// The issued invoice's page: its number, its buyer's name and its PDF.
namespace kestrova::taxsite {

// The 数电发票号码 digits, or nothing.
std::optional<std::string> get_invoice_number(SiteSession& site);
// The buyer name as the page shows it, or nothing.
std::optional<std::string> get_buyer_name(SiteSession& site);

// Downloads the PDF into the staging directory and moves it to
// "{cleaned buyer}_{number}.pdf" in the final directory; the absolute final path, or nothing.
// Every failure is a "[download]" line (only LoginPageShown passes). Leftovers of an earlier
// download are moved aside first.
std::optional<std::filesystem::path> download_invoice_pdf(
    SiteSession& site, const std::filesystem::path& download_dir);

}  // namespace kestrova::taxsite
