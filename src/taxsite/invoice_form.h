#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cdp/element.h"
#include "taxsite/site_session.h"
#include "taxsite/task_mapping.h"

// Filling, checking and submitting the blue-invoice form.
namespace kestrova::taxsite {

// Prompts after "发票开具" that may be confirmed automatically.
const std::vector<std::string>& invoice_submit_confirm_keywords();

// One detail row read back from the page; texts are empty where an input is missing.
struct LineState {
    std::string project_name;
    std::string spec;
    std::string unit;
    std::string quantity;
    std::string unit_price;  // derived by the site
    std::string amount;
    std::string tax_rate;    // set by the site with the picked catalogue item
    std::string tax_amount;  // derived by the site

    bool operator==(const LineState&) const = default;
};

// The form read back from the page.
struct FormState {
    std::vector<LineState> lines;  // the detail rows in order
    std::string total_amount;      // the tax-inclusive total ("价税合计"), empty when not shown
    bool remark_found = false;     // the page has a remark field ("备注")
    std::string remark;
    bool popup_visible = false;         // the project-name suggestions are still open
    std::vector<std::string> messages;  // visible validation messages

    bool operator==(const FormState&) const = default;
};

struct BuyerState {
    std::string client_name;
    std::string tax_id;

    bool operator==(const BuyerState&) const = default;
};

struct FormCheck {
    bool ok = false;
    std::vector<std::string> errors;
    BuyerState buyer;
    FormState state;
};

// The gap between the two reads of the final check that must agree before "发票开具" is pressed.
inline constexpr std::chrono::milliseconds STABLE_READ_GAP{300};

// The prompt check after submission: status "absent", "matched" or "unmatched".
struct SubmitPrompt {
    std::string status;
    std::string text;
    bool clicked = false;
};

// The answer of fill_invoice_form: done, or why not, naming the step and what was wrong (field,
// expected, found) for the run log and the task's reason.
struct FormFill {
    bool ok = false;
    std::string reason;
};

// Fills the form from the data, every goods line in its own row ("增行" for each after the first),
// and the remark; unless submit_after_fill is false, checks it, repairs what differs and presses
// "发票开具". Never throws except StopRequested (a stop seen before the submission) and
// LoginPageShown; every other failure is a false answer with its line written and its reason.
// The session is marked submitted just before "发票开具" is pressed; when its before-submit
// callback fails, the form is not submitted (a false answer).
FormFill fill_invoice_form(SiteSession& site, const RpaData& data,
                           const std::function<bool()>& should_stop, bool submit_after_fill = true);

// Types the project name and picks the option whose text is exactly the search keyword (else the
// project name). Whether the pick took effect is judged by the final check only.
bool select_project_name_option(SiteSession& site, cdp::Element& project_name_input,
                                const std::string& project_name, const std::string& search_keyword,
                                double wait_timeout = 10.0, int attempts = 2);

// The errors of a form read back against what was meant, in their order: the buyer, then per row
// ("第 {n} 行...") the project name picked from the catalogue, spec, unit, quantity, amount, the
// tax rate the pick set, and the unit price and tax the site derived (each consistent with
// quantity, amount and rate within the site's rounding); the row count, the total, the remark
// (empty when the task has none), open suggestions and any message the page shows. Each names the
// field, what was found and what was expected.
std::vector<std::string> validation_errors(const RpaData& data, const BuyerState& buyer,
                                           const FormState& form);

FormCheck validate_invoice_detail_before_submit(SiteSession& site, const RpaData& data);

// One look for the prompt after "发票开具"; a prompt with a keyword is confirmed.
SubmitPrompt check_invoice_submit_confirm_prompt(
    SiteSession& site,
    const std::vector<std::string>& keywords = invoice_submit_confirm_keywords());

// The option text a line's pick must show: its search keyword, else its project name (normalised).
std::string expected_project_text(const RpaLine& line);

// U+3000 as a blank, then trimmed: how the form's texts are compared.
std::string normalize_form_text(const std::string& text);

namespace detail {
// Types the task's remark into the form's remark field ("备注"); nothing when the task has none.
// The reason when the field cannot be found or typed into.
std::optional<std::string> fill_remark(SiteSession& site, const std::string& note);
// Types the task's remark into the form's remark field ("备注"); nothing when the task has none.
// The reason when the field cannot be found or typed into.
std::optional<std::string> fill_remark(SiteSession& site, const std::string& note);

// The final check, the repairs and the press of "发票开具"; part of fill_invoice_form.
// Reads until one read passes and a second read STABLE_READ_GAP later (slept on the pace's clock)
// agrees with it; else, once expired() answers true after a read, the last read (not ok). One
// passing read proves little: the site may still be reacting to the last key (a tax rate about to
// be dropped, a warning about to show). Between reads that did not settle, a poll of 0.3 s.
FormCheck settled_check(Pace& pace, const std::function<FormCheck()>& read,
                        const std::function<bool()>& expired);

// project_name_inputs: the rows' project-name inputs in order, for the repair of a pick.
FormFill check_and_submit(SiteSession& site, const RpaData& data,
                          std::vector<cdp::Element>& project_name_inputs,
                          const std::function<bool()>& should_stop);
}  // namespace detail

}  // namespace kestrova::taxsite
