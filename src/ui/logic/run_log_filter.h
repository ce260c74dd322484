#pragma once

#include <optional>
#include <string>
#include <string_view>

// The tasks section's run log speaks to the merchant. The tax-site steps write what they do for
// support staff too: the browser's debugging port, tab titles and addresses, the locators they
// look for (XPath, CSS, attributes), the PDF download's folders. All of it stays in the log file
// and the failure record; on screen a line keeps its plain words.
namespace kestrova::ui {

// The line as the run log shows it: a locator description cut off, a transport or browser
// failure in Chinese; nothing for a line that only carries technical detail (ports, titles,
// addresses).
std::optional<std::string> merchant_run_log_line(std::string_view line);

}  // namespace kestrova::ui
