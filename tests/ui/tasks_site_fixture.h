#pragma once

#include <string>

#include <QPushButton>

#include "tasks_test_support.h"
#include "taxsite/site_flow_fixture.h"

namespace kestrova::ui::testing {

// The tasks section on the tax-site sandbox in one headless Chromium: the sandbox's address saved
// for the subjects' province and the browser's port given to the section.
class TasksSiteFixture : public TasksFixture {
  protected:
    void SetUp() override {
        TasksFixture::SetUp();
        reset_site();
        tasks_environment().chrome_port = taxsite::site_browser().chromium.port();
        store_.save_tax_config("安徽", taxsite::site_browser().sandbox.url());
    }

    // The tax site with these switches (page delays at a fifth), logged in on an empty form.
    void reset_site(nlohmann::json switches = nlohmann::json::object()) {
        switches["delay_scale"] = 0.2;
        switches["bank_prompt"] = "never";
        auto& site = taxsite::site_browser();
        site.sandbox.reset(switches);
        auto& tab = *site.tab;
        tab.call("Network.clearBrowserCookies", nlohmann::json::object());
        site.sandbox.log_in(tab);
        test::open_and_wait(tab, site.sandbox.url() + "/blue-invoice-makeout/invoice-makeout",
                            "[...document.querySelectorAll('.t-drawer')].some((d) => "
                            "d.textContent.includes('选择开具信息'))");
    }

    // The service's tasks, fetched with "同步任务".
    void sync_from_service() {
        tab().button("sync_tasks")->click();
        settle();
    }

    std::string task_of_buyer(const std::string& buyer) const {
        for (const auto& task : store_.list_all_tasks()) {
            if (task.buyer_name == buyer) return task.task_id;
        }
        return {};
    }
};

}  // namespace kestrova::ui::testing
