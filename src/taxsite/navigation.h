#pragma once

#include <string>

#include "taxsite/site_session.h"

// The steps that bring the merchant's tab to an empty blue-invoice form of the right seller. Each
// answers true (done) or false (not done, the reason written to the session's line sink).
namespace kestrova::taxsite {

// Makes the tax site's active taxpayer the invoice subject `target_merchant`, and confirms after a
// switch that it is.
bool ensure_correct_identity(SiteSession& site, const std::string& target_merchant);

// Makes the tab show the invoice-business hall.
bool enter_invoice_business(SiteSession& site);

// From the hall: opens the blue-invoice make-out form through its first ticket-type dialog
// (ordinary invoice), in the top document or a frame, and waits for the form.
bool navigate_to_invoice_form(SiteSession& site);

}  // namespace kestrova::taxsite
