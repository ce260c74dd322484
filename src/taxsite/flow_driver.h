#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "cdp/tab.h"
#include "model/invoice_task.h"
#include "taxsite/flow_outcome.h"
#include "taxsite/pace.h"
#include "taxsite/site_session.h"

namespace kestrova::taxsite {

struct TaxSiteFlowResult {
    std::string invoice_number;  // possibly empty
    std::string pdf_path;        // absolute, UTF-8
};

struct TaxSiteFlowOptions {
    PaceSettings pace;
    SiteTimeouts timeouts;
    // The data directory: failed attempts leave their record under diagnostics/ there. None when
    // empty.
    std::filesystem::path data_dir;
    // Runs on the flow's thread just before "发票开具" is pressed (the runner records there that
    // the invoice may exist from now on). When it throws, the form is not submitted and the call
    // fails as "发票表单填写失败".
    std::function<void()> before_submit;
};

// Issues one invoice for the task in the merchant's tab: runs the steps needed from where the
// tab stands (the missing-bank-account prompt dismissed whenever it shows before the submission),
// submits the form, confirms the one known prompt (cancels a question it does not know, which
// fails the attempt when the form then still shows), downloads the PDF into pdf_dir and
// presses "继续开票". Every line goes to log_callback as "[{buyer}] {text}".
//
// Outcomes:
// - the result: issued and downloaded (also when the stop came after the submission: an issued
//   invoice is always read and downloaded first);
// - InvoiceMayHaveBeenIssued: the form was submitted and then something failed; hold the task;
// - TaxSiteLoginExpired: the tab is on the login page and nothing was submitted; stop the run;
// - TaxSiteStopped: the stop came before the submission;
// - TaxSiteFlowError: nothing was submitted (a task the site cannot take is refused before the
//   site is touched; "发票表单填写失败：{the fill's reason}" or "发票表单填写失败：{step}未完成
//   （{what went wrong}）", and the other texts of the flow);
// - other std::exception: an unexpected error before the submission (its text is the reason).
// Failures other than stops leave a failure record when options.data_dir is set.
TaxSiteFlowResult run_tax_site_flow(const std::shared_ptr<cdp::Tab>& page,
                                    const model::InvoiceTask& task,
                                    const std::filesystem::path& pdf_dir,
                                    const LineSink& log_callback, std::stop_token stop_event,
                                    const TaxSiteFlowOptions& options = {});

// Presses "继续开票" when it shows up within the time-out and waits for the next form.
bool click_continue_invoice_if_available(SiteSession& site, double timeout = 1.5);

// After "继续开票": true once the ticket drawer shows (after a short pause) or the empty form has
// shown steadily; false at the time-out.
bool wait_for_next_invoice_form_ready(SiteSession& site, double timeout = 6.0);

// Which steps run from where the tab stands: the place the page scripts read from the page's own
// marks (result, form_blank, form_filled, hall, workbench, or another), then the address.
enum class FlowBranch { ResultPage, BlankForm, FilledForm, InvoiceHall, Workbench, Unknown };
FlowBranch choose_flow_branch(std::string_view place, std::string_view start_url);

}  // namespace kestrova::taxsite
