#include "taxsite/flow_driver.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "cdp/errors.h"
#include "core/paths.h"
#include "core/text.h"
#include "taxsite/failure_record.h"
#include "taxsite/form_panels.h"
#include "taxsite/invoice_download.h"
#include "taxsite/invoice_form.h"
#include "taxsite/navigation.h"
#include "taxsite/task_checks.h"
#include "taxsite/task_mapping.h"

namespace kestrova::taxsite {

namespace {

constexpr const char* FORM_FAILED_REASON = "发票表单填写失败";
// The seller part of a form that is still rendering gets this long to show its name.
constexpr double SELLER_CHECK_SECONDS = 2.0;

enum class Step { Identity, Hall, Form, Prepare, Fill };

// The press of "发票开具" is known not to have submitted the form: the attempt fails, nothing is
// held.
class FormNotSubmitted : public TaxSiteFlowError {
  public:
    using TaxSiteFlowError::TaxSiteFlowError;
};

// How long a question cancelled after the press gets to close, and the page to settle on the form.
constexpr double QUESTION_CANCEL_SECONDS = 5.0;
// How long a page that is still rendering gets to show what it is.
constexpr double PLACE_SECONDS = 5.0;
// Dialogs left over the page that an attempt clears before it gives up.
constexpr int MAX_DIALOGS_CLEARED = 3;
// "继续开票" on a result page left from an earlier attempt.
constexpr double CONTINUE_SECONDS = 5.0;

// One call of run_tax_site_flow.
class FlowRun {
  public:
    FlowRun(const std::shared_ptr<cdp::Tab>& page, const model::InvoiceTask& task,
            std::filesystem::path pdf_dir, const LineSink& log_callback, std::stop_token stop,
            const TaxSiteFlowOptions& options)
        : task_(task),
          pdf_dir_(std::move(pdf_dir)),
          log_callback_(log_callback),
          options_(options),
          prefix_("[" + task.buyer_name + "] "),
          data_(task_to_rpa_data(task)),
          config_(task_to_merchant_config(task)),
          pace_(options.pace, std::move(stop)),
          site_(
              page, pace_, [this](const std::string& line) { forward(line); }, options.timeouts) {
        site_.set_before_submit(options.before_submit);
        site_.set_interruption([this] { clear_bank_prompt_if_shown(site_); });
    }

    TaxSiteFlowResult run() {
        try {
            return attempt();
        } catch (const StopRequested&) {
            throw TaxSiteStopped();
        } catch (const TaxSiteStopped&) {
            throw;
        } catch (const FormNotSubmitted& error) {
            log(error.what());
            record(error.what());
            throw TaxSiteFlowError(error.what());
        } catch (const LoginPageShown&) {
            log(TAX_SITE_LOGIN_EXPIRED_REASON);
            if (site_.submitted()) fail_after_submission(TAX_SITE_LOGIN_EXPIRED_REASON, true);
            record(TAX_SITE_LOGIN_EXPIRED_REASON);
            throw TaxSiteLoginExpired();
        } catch (const std::exception& error) {
            if (site_.submitted()) fail_after_submission(error.what(), false);
            record(error.what());
            throw;
        }
    }

  private:
    void log(const std::string& text) {
        const auto line = prefix_ + mask_bank_accounts(text);
        lines_.push_back(line);
        if (log_callback_) log_callback_(line);
    }

    // A step's line: trimmed, empty ones dropped, with the buyer in front.
    void forward(const std::string& line) {
        const auto text = core::trim(line);
        if (!text.empty()) log(text);
    }

    std::string page_text() {
        std::string title;
        std::string url;
        try {
            title = site_.tab().title();
            url = site_.tab().url();
        } catch (const cdp::CdpError&) {
            // A tab that does not answer shows as empty.
        }
        return "title=" + core::utf8_truncate(title, 60) + " url=" + core::utf8_truncate(url, 160);
    }

    // Runs one step with its own line sink; its lines follow it in the run log.
    template <typename Work>
    bool step(const std::string& name, Work&& work) {
        std::vector<std::string> collected;
        site_.swap_sink([&collected](const std::string& line) { collected.push_back(line); });
        const auto forward_collected = [&] {
            site_.swap_sink([this](const std::string& line) { forward(line); });
            for (const auto& line : collected) forward(line);
        };
        bool done = false;
        try {
            done = work();
        } catch (const std::exception& error) {
            forward_collected();
            log(name + "异常: " + error.what());
            throw;
        } catch (...) {
            forward_collected();
            throw;
        }
        forward_collected();
        if (!done) {
            log(name + "未完成");
            failed_step_ = name;
            failure_detail_ = failure_line(collected);
        }
        return done;
    }

    bool prepare() {
        if (!ensure_ordinary_invoice_ticket_type(site_, 3.0, false)) {
            log("未能完成票类选择：请选择普通发票并点击确定");
            return false;
        }
        // One look once the form is ready; a prompt that comes later is handled when it shows.
        if (!handle_missing_bank_account_prompt(site_, 20.0, 0.0)) {
            log("未能处理银行账号提示弹窗");
            return false;
        }
        return true;
    }

    bool run_step(Step which) {
        pace_.check_stop();
        switch (which) {
            case Step::Identity:
                return step("身份检测及切换",
                            [&] { return ensure_correct_identity(site_, config_.shanghu_ming); });
            case Step::Hall:
                return step("进入发票业务", [&] { return enter_invoice_business(site_); });
            case Step::Form:
                return step("进入蓝字发票开具", [&] { return navigate_to_invoice_form(site_); });
            case Step::Prepare:
                return step("票类/弹窗处理", [&] { return prepare(); });
            case Step::Fill:
                break;
        }
        return step("填写发票表单", [&] {
            auto fill = fill_invoice_form(site_, data_, [this] { return pace_.stop_requested(); });
            fill_failure_ = fill.reason;
            return fill.ok;
        });
    }

    // Where the tab stands once it shows a known page (it may still be rendering), up to
    // PLACE_SECONDS; "unknown" after that.
    nlohmann::json where_am_i() {
        const auto known = site_.await(
            {"页面显示为可识别的税局页面",
             "const w = M.navigation.whereAmI(); return w.place === 'unknown' ? null : w;"},
            PLACE_SECONDS);
        return known ? *known : nlohmann::json{{"place", "unknown"}};
    }

    // Clears what an earlier attempt or a crash left over the page (the bank-account prompt, an
    // unanswered question after the press); another dialog is reported by name. Answers the place
    // once no dialog is left.
    nlohmann::json place_without_dialogs() {
        auto where = where_am_i();
        for (int cleared = 0; where.value("place", "") == "dialog"; ++cleared) {
            const auto title = where.value("title", std::string());
            if (cleared < MAX_DIALOGS_CLEARED) {
                if (site_.script("return M.panels.bankPromptOnScreen();") == true) {
                    clear_bank_prompt_if_shown(site_);
                    where = where_am_i();
                    continue;
                }
                if (site_.script("return M.result.cancelQuestion();") == true) {
                    log("页面上留有开具前的提示问题「" + where.value("text", std::string()) +
                        "」，已点击【取消】");
                    site_.await({"提示问题关闭", "return M.result.openQuestion() === null;"},
                                QUESTION_CANCEL_SECONDS);
                    where = where_am_i();
                    continue;
                }
            }
            std::string buttons;
            for (const auto& button : where.value("buttons", nlohmann::json::array())) {
                if (button.is_string())
                    buttons += (buttons.empty() ? "" : "、") + button.get<std::string>();
            }
            throw TaxSiteFlowError("页面上有未处理的弹窗「" +
                                   (title.empty() ? where.value("text", std::string()) : title) +
                                   "」（按钮：" + buttons + "），请先在浏览器中关闭后重试");
        }
        return where;
    }

    TaxSiteFlowResult attempt() {
        const std::string start_url = site_.tab().url();
        if (pace_.stop_requested()) throw TaxSiteStopped();
        log("页面诊断：" + page_text());
        site_.abort_if_logged_out();
        const auto where = place_without_dialogs();

        std::vector<Step> steps;
        switch (choose_flow_branch(where.value("place", std::string()), start_url)) {
            case FlowBranch::ResultPage:
                log("页面分支：上一张发票的开具结果页面，点击继续开票");
                if (!click_continue_invoice_if_available(site_, CONTINUE_SECONDS)) {
                    throw TaxSiteFlowError("开具结果页面上未找到【继续开票】");
                }
                steps = {Step::Prepare, Step::Fill};
                break;
            case FlowBranch::BlankForm:
                log("页面分支：已在蓝字发票开具页面");
                steps = {Step::Prepare, Step::Fill};
                break;
            case FlowBranch::FilledForm:
                log("页面分支：开票页面留有未完成的填写，重新进入空白开票页面");
                steps = {Step::Hall, Step::Form, Step::Prepare, Step::Fill};
                break;
            case FlowBranch::InvoiceHall:
                log("页面分支：发票业务大厅");
                steps = {Step::Form, Step::Prepare, Step::Fill};
                break;
            case FlowBranch::Workbench:
                log("页面分支：税局登录后工作台");
                steps = {Step::Identity, Step::Form, Step::Prepare, Step::Fill};
                break;
            case FlowBranch::Unknown:
                log("页面分支：未知页面，尝试从当前页进入开票流程");
                steps = {Step::Identity, Step::Hall, Step::Form, Step::Prepare, Step::Fill};
                break;
        }
        for (const auto which : steps) {
            if (which == Step::Fill) confirm_seller(steps.front() == Step::Identity);
            if (!run_step(which)) form_failed();
        }
        return after_submission();
    }

    // The line of a step that says what went wrong: its last failure or time-out line, else its
    // last line.
    static std::string failure_line(const std::vector<std::string>& lines) {
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            const auto text = core::trim(*line);
            if (text.starts_with("❌") || text.starts_with("⏱️")) return text;
        }
        return lines.empty() ? std::string() : core::trim(lines.back());
    }

    // "发票表单填写失败：{step}未完成（{what went wrong}）".
    [[noreturn]] void form_failed() {
        site_.abort_if_logged_out();
        log("表单填写流程未完成，当前 " + page_text());
        // The fill names the row and field itself; any other step names itself and its last
        // failure.
        if (!fill_failure_.empty()) {
            throw TaxSiteFlowError(std::string(FORM_FAILED_REASON) + "：" +
                                   mask_bank_accounts(fill_failure_));
        }
        std::string reason = std::string(FORM_FAILED_REASON) + "：" + failed_step_ + "未完成";
        if (!failure_detail_.empty()) {
            reason += "（" + core::utf8_truncate(mask_bank_accounts(failure_detail_), 160) + "）";
        }
        throw TaxSiteFlowError(reason);
    }

    // "yes", "no" or "unknown" (a page without the seller block, where the form is taken as it is).
    std::string seller_on_form() {
        const auto start = pace_.now();
        while (true) {
            std::string answer = "unknown";
            try {
                const auto named = site_.script("return M.form.sellerNamed(args[0]);",
                                                nlohmann::json::array({config_.shanghu_ming}));
                if (named.is_string()) answer = named.get<std::string>();
            } catch (const cdp::CdpError&) {
                // Between documents: look again.
            }
            if (answer != "no" || pace_.seconds_since(start) >= SELLER_CHECK_SECONDS) return answer;
            pace_.poll(0.3);
        }
    }

    // An open form belongs to whichever taxpayer is active, which need not be the task's invoice
    // subject (the previous task may have had another): such a form is never filled. The identity
    // is switched first, when this call has not done so yet.
    void confirm_seller(bool identity_checked) {
        if (config_.shanghu_ming.empty() || seller_on_form() != "no") return;
        const std::string wrong_seller =
            "当前开票页面的销售方不是 [" + config_.shanghu_ming + "]，已停止本单开票";
        if (identity_checked) throw TaxSiteFlowError(wrong_seller);
        log("当前开票页面的销售方不是 [" + config_.shanghu_ming + "]，先切换开票企业");
        for (const auto which : {Step::Identity, Step::Hall, Step::Form, Step::Prepare}) {
            if (!run_step(which)) form_failed();
        }
        if (seller_on_form() == "no") throw TaxSiteFlowError(wrong_seller);
    }

    void wait_for_pdf_button() {
        if (pace_.stop_requested()) {
            log("发票开具已提交，收到停止请求：继续读取发票号码并下载 PDF，完成本张后停止");
        }
        log("表单填写完成，等待发票下载按钮...");
        auto start = pace_.now();
        while (pace_.seconds_since(start) < site_.timeouts().pdf_button_seconds) {
            if (site_.find(cdp::Locator::text_contains("发票下载PDF"), 0.5)) return;
            const auto prompt = check_invoice_submit_confirm_prompt(site_);
            if (prompt.status == "matched" && prompt.clicked) {
                log("检测到开具确认提示弹窗，已点击确定，等待3秒后继续等待发票下载PDF按钮...");
                pace_.sleep(3.0);
                start = pace_.now();
            } else if (prompt.status == "matched") {
                throw std::runtime_error("检测到开具确认提示弹窗但未找到确定按钮: " +
                                         core::trim(prompt.text));
            } else if (prompt.status == "unmatched") {
                cancel_if_unanswered_question();
                throw std::runtime_error("检测到未配置关键词的开具提示弹窗: " +
                                         core::trim(prompt.text));
            } else {
                pace_.poll(0.2);
            }
        }
        throw std::runtime_error("等待发票下载按钮超时");
    }

    // A question the site asks after the press and waits on (取消 and 确定) means the form has not
    // gone out yet: it is answered with 取消, and once the question is gone, the form still shows
    // and no result page came, the attempt fails with the question's text. Anything short of that
    // returns, and the press stays one whose result is unknown.
    void cancel_if_unanswered_question() {
        nlohmann::json question;
        try {
            question = site_.script("return M.result.openQuestion();");
            if (!question.is_object() || site_.script("return M.result.cancelQuestion();") != true)
                return;
        } catch (const cdp::CdpError&) {
            return;
        }
        const auto text = question.value("text", std::string());
        log("开具前的提示问题未被识别，已点击【取消】：" + text);
        const bool settled =
            site_.await({"提示问题关闭", "return M.result.openQuestion() === null;"},
                        QUESTION_CANCEL_SECONDS) &&
            site_.await_idle(QUESTION_CANCEL_SECONDS) &&
            site_.await({"仍停留在开票页面", "return M.panels.invoiceFormReady();"},
                        QUESTION_CANCEL_SECONDS);
        bool result_shown = true;
        try {
            result_shown = site_.script("return M.result.resultShown();") != false;
        } catch (const cdp::CdpError&) {
            // Unknown: taken as shown.
        }
        if (!settled || result_shown) return;
        throw FormNotSubmitted("发票未开具：点击【发票开具】后税局提示「" + text +
                               "」，已取消，请核对后重试");
    }

    TaxSiteFlowResult after_submission() {
        wait_for_pdf_button();
        log("已检测到发票下载PDF按钮，开始获取发票号码...");
        invoice_number_ = get_invoice_number(site_).value_or("");
        log("开始下载发票 PDF...");
        const auto started = pace_.now();
        const auto pdf = download_invoice_pdf(site_, pdf_dir_);
        if (!pdf) throw std::runtime_error("发票文件下载失败");
        if (invoice_number_.empty())
            invoice_number_ = invoice_number_from_path(core::path_to_utf8(*pdf));
        log(fmt::format("发票 PDF 已稳定落地：{}，下载确认用时 {:.1f} 秒",
                        core::path_to_utf8(pdf->filename()), pace_.seconds_since(started)));
        TaxSiteFlowResult result{invoice_number_, core::path_to_utf8(*pdf)};
        continue_to_next_form();
        return result;
    }

    // The invoice is issued and downloaded: nothing here may fail it.
    void continue_to_next_form() {
        log("准备点击继续开票...");
        try {
            click_continue_invoice_if_available(site_, 1.5);
        } catch (const std::exception& error) {
            log(std::string("未能自动点击继续开票: ") + error.what());
        } catch (const LoginPageShown&) {
            log(std::string("未能自动点击继续开票: ") + TAX_SITE_LOGIN_EXPIRED_REASON);
        }
    }

    [[noreturn]] void fail_after_submission(const std::string& reason, bool login_expired) {
        InvoiceMayHaveBeenIssued error(reason, invoice_number_, login_expired);
        log(error.what());
        record(error.what());
        throw error;
    }

    void record(const std::string& reason) {
        if (options_.data_dir.empty()) return;
        write_failure_record(site_.tab(), options_.data_dir, {task_.task_id, reason, lines_},
                             std::chrono::system_clock::now());
    }

    const model::InvoiceTask& task_;
    std::filesystem::path pdf_dir_;
    const LineSink& log_callback_;
    const TaxSiteFlowOptions& options_;
    std::string prefix_;
    RpaData data_;
    MerchantConfig config_;
    std::string fill_failure_;  // why the fill step did not complete, for the task's reason
    std::vector<std::string> lines_;
    std::string invoice_number_;
    std::string failed_step_;
    std::string failure_detail_;
    Pace pace_;
    SiteSession site_;
};

}  // namespace

FlowBranch choose_flow_branch(std::string_view place, std::string_view start_url) {
    if (place == "result") return FlowBranch::ResultPage;
    if (place == "form_blank") return FlowBranch::BlankForm;
    if (place == "form_filled") return FlowBranch::FilledForm;
    if (place == "hall") return FlowBranch::InvoiceHall;
    if (place == "workbench") return FlowBranch::Workbench;
    // A page without the marks of any of these: the address tells only the hall and the
    // workbench apart (a make-out address may show a result page or a form still rendering).
    if (core::contains(start_url, "invoice-business")) return FlowBranch::InvoiceHall;
    if (core::contains(start_url, "loginb")) return FlowBranch::Workbench;
    return FlowBranch::Unknown;
}

TaxSiteFlowResult run_tax_site_flow(const std::shared_ptr<cdp::Tab>& page,
                                    const model::InvoiceTask& task,
                                    const std::filesystem::path& pdf_dir,
                                    const LineSink& log_callback, std::stop_token stop_event,
                                    const TaxSiteFlowOptions& options) {
    if (const auto refused = task_refusal_reason(task); !refused.empty()) {
        throw TaxSiteFlowError(refused);
    }
    if (!page) throw TaxSiteFlowError("浏览器未打开");
    return FlowRun(page, task, pdf_dir, log_callback, std::move(stop_event), options).run();
}

bool click_continue_invoice_if_available(SiteSession& site, double timeout) {
    const auto start = site.pace().now();
    while (true) {
        if (auto button = site.find(cdp::Locator::text_contains("继续开票"), 0.3)) {
            click_native_or_script(*button);
            site.say("已点击继续开票，等待下一张开票页面就绪...");
            site.say(wait_for_next_invoice_form_ready(site, 6.0)
                         ? "下一张开票页面已就绪"
                         : "等待下一张开票页面就绪超时，将继续后续流程");
            return true;
        }
        if (site.pace().seconds_since(start) >= timeout) return false;
        site.pace().poll(0.2);
    }
}

bool wait_for_next_invoice_form_ready(SiteSession& site, double timeout) {
    auto& pace = site.pace();
    const double steady_seconds = std::chrono::duration<double>(pace.scaled(1.5)).count();
    const auto start = pace.now();
    std::optional<cdp::WaitClock::TimePoint> form_since;
    while (true) {
        try {
            const auto answer = site.script("return M.panels.nextFormState();");
            const std::string state = answer.is_string() ? answer.get<std::string>() : "";
            if (state == "ticket_drawer" || state == "ticket_drawer_mask") {
                pace.sleep(0.8);
                return true;
            }
            if (state != "invoice_form") {
                form_since.reset();
            } else {
                if (!form_since) form_since = pace.now();
                if (pace.seconds_since(*form_since) >= steady_seconds) return true;
            }
        } catch (const cdp::CdpError&) {
            // The page is between documents: nothing learnt.
        }
        if (pace.seconds_since(start) >= timeout) return false;
        pace.poll(0.3);
    }
}

}  // namespace kestrova::taxsite
