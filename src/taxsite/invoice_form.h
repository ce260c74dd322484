#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cdp/element.h"
#include "taxsite/site_session.h"
#include "taxsite/task_mapping.h"

// Filling, checking and submitting the blue-invoice form.
namespace kestrova::taxsite {

// Prompts after "发票开具" that may be confirmed automatically.
const std::vector<std::string>& invoice_submit_confirm_keywords();

// The form read back from the page; texts are empty where an input is missing.
struct FormState {
    std::string project_name;
    std::string spec;
    std::string unit;
    std::string quantity;
    std::string unit_price;
    std::string amount;
    std::string tax_rate;
    std::string tax_amount;
    bool popup_visible = false;         // the project-name suggestions are still open
    std::vector<std::string> messages;  // visible validation messages
};

struct BuyerState {
    std::string client_name;
    std::string tax_id;
};

struct FormCheck {
    bool ok = false;
    std::vector<std::string> errors;
    FormState state;
};

// The prompt check after submission: status "absent", "matched" or "unmatched".
struct SubmitPrompt {
    std::string status;
    std::string text;
    bool clicked = false;
};

// Fills the form from the data; unless submit_after_fill is false, checks it, repairs what
// differs and presses "发票开具". Never throws except StopRequested (a stop seen before the
// submission) and LoginPageShown; every other failure is a false answer with its line written.
// The session is marked submitted just before "发票开具" is pressed; when its before-submit
// callback fails, the form is not submitted (a false answer).
bool fill_invoice_form(SiteSession& site, const RpaData& data,
                       const MerchantConfig* merchant_config,
                       const std::function<bool()>& should_stop, bool submit_after_fill = true);

// Types the project name and picks the option whose text is exactly the search keyword (else the
// project name). Whether the pick took effect is judged by the final check only.
bool select_project_name_option(SiteSession& site, cdp::Element& project_name_input,
                                const std::string& project_name, const std::string& search_keyword,
                                double wait_timeout = 10.0, int attempts = 2);

// The errors of a form read back against what was meant, in their order (see the error texts).
std::vector<std::string> validation_errors(const RpaData& data, const std::string& project_name,
                                           const std::string& search_keyword,
                                           const BuyerState& buyer, const FormState& form);

FormCheck validate_invoice_detail_before_submit(SiteSession& site, const RpaData& data,
                                                const std::string& project_name,
                                                const std::string& search_keyword);

// One look for the prompt after "发票开具"; a prompt with a keyword is confirmed.
SubmitPrompt check_invoice_submit_confirm_prompt(
    SiteSession& site,
    const std::vector<std::string>& keywords = invoice_submit_confirm_keywords());

// U+3000 as a blank, then trimmed: how the form's texts are compared.
std::string normalize_form_text(const std::string& text);

namespace detail {
// The final check, the repairs and the press of "发票开具"; part of fill_invoice_form.
bool check_and_submit(SiteSession& site, const RpaData& data, cdp::Element* project_name_input,
                      const std::string& project_name, const std::string& search_keyword,
                      const std::function<bool()>& should_stop);
}  // namespace detail

}  // namespace kestrova::taxsite
