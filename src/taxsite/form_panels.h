#pragma once

#include "taxsite/site_session.h"

// The ticket-type panel "选择开具信息" and the missing-bank-account prompt, looked for in the top
// document and in every frame of the tab.
namespace kestrova::taxsite {

// True when no panel shows within the time-out (unless required) or when the panel was confirmed
// with the ordinary invoice; false when it shows but cannot be handled, or is required and absent.
bool ensure_ordinary_invoice_ticket_type(SiteSession& site, double timeout = 3.0,
                                         bool required = false);

// True when the form is ready and the prompt is absent or dismissed ("本周不再提示" ticked,
// "我知道了" pressed).
bool handle_missing_bank_account_prompt(SiteSession& site, double ready_timeout = 20.0,
                                        double wait_seconds = 3.0);

// Dismisses the missing-bank-account prompt when it is on screen now (it may come at any point of
// the fill); throws when it shows and cannot be dismissed. Meant as the session's interruption.
void clear_bank_prompt_if_shown(SiteSession& site);

// The make-out form's address and its footer with "预览发票" and "发票开具", in the top document or
// a frame.
bool invoice_form_ready(SiteSession& site);
bool wait_for_invoice_form_ready(SiteSession& site, double timeout = 20.0);

}  // namespace kestrova::taxsite
