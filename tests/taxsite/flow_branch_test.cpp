/*
 * Checks, without a browser, how the flow picks its starting branch from two strings: the place
 * recognised on the page and the tab's address. In the table a recognised place decides whatever
 * the address says, and the address counts when the place is "unknown".
 */
#include <gtest/gtest.h>

#include "taxsite/flow_driver.h"

namespace kestrova::taxsite {
namespace {

TEST(FlowBranch, ChosenByThePagesOwnMarksThenTheAddress) {
    struct Case {
        const char* place;
        const char* url;
        FlowBranch branch;
    };
    // An unknown place under the make-out address stays Unknown, because blank forms, filled forms
    // and result pages share that address and it cannot tell them apart.
    for (const auto& c : {
             // A result page lives under the make-out address: its marks, not the address, decide.
             Case{"result", "https://x/blue-invoice-makeout/invoice-result?fphm=1",
                  FlowBranch::ResultPage},
             Case{"form_blank", "https://dppt.example.gov.cn/", FlowBranch::BlankForm},
             Case{"form_filled", "https://x/blue-invoice-makeout/invoice-makeout",
                  FlowBranch::FilledForm},
             Case{"hall", "https://x/other", FlowBranch::InvoiceHall},
             Case{"workbench", "https://x/other", FlowBranch::Workbench},
             Case{"unknown", "https://x/invoice-business/", FlowBranch::InvoiceHall},
             Case{"unknown", "https://x/loginb/", FlowBranch::Workbench},
             Case{"unknown", "https://x/blue-invoice-makeout/invoice-makeout", FlowBranch::Unknown},
             Case{"unknown", "https://x/other", FlowBranch::Unknown},
         }) {
        EXPECT_EQ(choose_flow_branch(c.place, c.url), c.branch) << c.place << " " << c.url;
    }
}

}  // namespace
}  // namespace kestrova::taxsite
