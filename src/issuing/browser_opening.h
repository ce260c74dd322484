#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "api/merchant_client_api.h"
#include "issuing/run_events.h"
#include "store/client_store.h"
#include "taxsite/browser_manager.h"

// Opening the tax-site browser from the tasks section: the manager for the filter's subject, the
// compatibility questions and what the section shows once the browser is open. All of it runs on
// a worker thread; the questions are answered on the UI thread while the worker waits.
namespace kestrova::issuing {

inline constexpr const char* BROWSER_OPENED_LINE = "税局浏览器已打开，请人工确认税局登录状态";
inline constexpr const char* BROWSER_OPENED_STATUS = "税局浏览器已打开，请人工确认登录状态";
// The box when no tax-site address is known, for opening the browser and for a run alike.
inline constexpr const char* TAX_ADDRESS_MISSING_TITLE = "未设置";
inline constexpr const char* TAX_ADDRESS_MISSING_TEXT = "请先在「设置」Tab 中选择省份和税局网址";

// A line for the run log, from any thread.
using RunLog = std::function<void(const std::string&)>;

// The compatibility dialogs.
class BrowserQuestions {
  public:
    virtual ~BrowserQuestions() = default;
    // The warning "浏览器不支持"; returns once it is closed.
    virtual void browser_unsupported(const std::string& message) = 0;
    // The old-browser dialog: true for "强制尝试"; false for "退出自动开票", a closed dialog, or a
    // window that is gone.
    virtual bool try_old_browser(const std::string& message) = 0;
};

// The choice before the merchant has made one: Edge when it is installed, else Chrome when it is,
// else Edge.
std::string default_browser_choice(taxsite::BrowserHost& host);
// The choice's label, saying whether the browser is installed: "谷歌浏览器（已安装）".
std::string browser_choice_label(const std::string& choice, bool installed);

// What a manager is built from (copies taken on the UI thread).
struct BrowserSetup {
    store::ClientStore store;
    api::MerchantClientApi api;
    std::filesystem::path data_dir;
    std::string browser_choice;
    int chrome_port = taxsite::DEFAULT_CHROME_PORT;
    std::function<taxsite::BrowserManager::Dependencies()> dependencies;
};

// A manager on the tax-site address of the subject (the saved one, else the subject's province
// from the region cache, fetched from the service when missing; a failed fetch is logged as
// "同步税局网址失败: {exc}" and the saved address is used), with the profile folder
// chrome_tax_profile and the run log; nothing without an address.
std::shared_ptr<taxsite::BrowserManager> build_browser_manager(const BrowserSetup& setup,
                                                               const std::string& subject_id,
                                                               const RunLog& log);

// The preflight and its questions: true when the browser may be opened.
bool confirm_browser_preflight(taxsite::BrowserManager& manager, BrowserQuestions& questions,
                               const RunLog& log);

struct BrowserOpenAttempt {
    enum class Outcome { declined, opened, failed } outcome = Outcome::declined;
    std::string error;  // for failed: the manager's text, fit to show
};

// The preflight, then open_browser.
BrowserOpenAttempt open_tax_browser(taxsite::BrowserManager& manager, BrowserQuestions& questions,
                                    const RunLog& log);

// What the section does once the browser is open.
BrowserOpened browser_opened(const taxsite::BrowserManager& manager,
                             const std::string& selected_choice);

// How one opening of the tax browser ended.
struct TaxBrowserOpening {
    enum class Outcome { no_address, declined, failed, opened } outcome = Outcome::declined;
    // The manager that was opened (or tried), when there was one.
    std::shared_ptr<taxsite::BrowserManager> manager;
    std::string error;  // for failed: the text to show
};

// The one opening of the tax browser, for the "打开浏览器" button and for a run: the manager
// given, or one built for the subject (reported as BrowserKept), its preflight questions and the
// start; an open browser is reported as BrowserOpened.
TaxBrowserOpening open_section_browser(const BrowserSetup& setup,
                                       std::shared_ptr<taxsite::BrowserManager> manager,
                                       const std::string& subject_id, BrowserQuestions& questions,
                                       const RunEvents& events);

}  // namespace kestrova::issuing
