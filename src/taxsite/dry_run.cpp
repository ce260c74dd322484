#include "taxsite/dry_run.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "core/text.h"
#include "invoice/decimal.h"
#include "taxsite/failure_record.h"
#include "taxsite/form_panels.h"
#include "taxsite/invoice_form.h"
#include "taxsite/navigation.h"
#include "taxsite/site_home.h"
#include "taxsite/task_checks.h"
#include "taxsite/task_mapping.h"

namespace kestrova::taxsite {

namespace {

// The final check reads the form until two reads agree, up to this long.
constexpr double CHECK_SECONDS = 10.0;
// A form still rendering gets this long to show the seller's name.
constexpr double SELLER_SECONDS = 2.0;
// The line that the fill writes as each goods line starts.
constexpr const char* LINE_START_MARK = "[配置] 使用商品搜索关键词";
// The line that the fill writes as the remark starts.
constexpr const char* REMARK_START_MARK = "✍️ 填写备注：";
constexpr const char* SAMPLE_BUYER = "试开票购买方";

// A step that did not pass, with what went wrong.
struct StepFailed {
    std::string detail;
};

// One call of run_dry_run.
class DryRun {
  public:
    DryRun(const std::shared_ptr<cdp::Tab>& page, const model::InvoiceTask& task,
           const LineSink& log_callback, std::stop_token stop, const TaxSiteFlowOptions& options)
        : task_(task),
          log_callback_(log_callback),
          options_(options),
          data_(task_to_rpa_data(task)),
          config_(task_to_merchant_config(task)),
          pace_(options.pace, std::move(stop)),
          site_(
              page, pace_, [this](const std::string& line) { forward(line); }, options.timeouts) {
        // The dry run must never submit: the mark before the press refuses.
        site_.set_before_submit([] { throw std::logic_error("试开票不提交发票"); });
        site_.set_interruption([this] { clear_bank_prompt_if_shown(site_); });
    }

    DryRunReport run() {
        log("🧪 试开票开始：" + task_.buyer_name + "，" +
            std::to_string(task_.items.size()) + " 行明细，不会点击'发票开具'");
        try {
            road();
        } catch (const StopRequested&) {
            throw TaxSiteStopped();
        }
        if (const auto* failed = report_.failed_step()) {
            const auto reason = "试开票未通过：" + failed->name + "（" + failed->detail + "）";
            log(reason);
            if (!options_.data_dir.empty()) {
                report_.failure_record =
                    write_failure_record(site_.tab(), options_.data_dir,
                                         {task_.task_id.empty() ? DRY_RUN_TASK_ID : task_.task_id,
                                          reason, report_.lines},
                                         std::chrono::system_clock::now());
            }
        } else {
            log("✅ 试开票通过：各步骤均已完成，未点击'发票开具'");
        }
        return std::move(report_);
    }

  private:
    void log(const std::string& text) {
        const auto line = "[试开票] " + mask_bank_accounts(text);
        report_.lines.push_back(line);
        if (log_callback_) log_callback_(line);
    }

    void forward(const std::string& line) {
        const auto text = core::trim(line);
        if (text.empty()) return;
        if (on_line_) on_line_(text);
        log(text);
    }

    // The road; a step that fails ends it, after which the form is still left when it was reached.
    void road() {
        const bool reached_form = run_steps();
        if (reached_form) {
            step(DRY_RUN_CLEAR, [&] {
                if (!enter_invoice_business(site_)) throw StepFailed{"未能离开开票页面"};
            });
        }
    }

    // True once the form was reached.
    bool run_steps() {
        if (!step(DRY_RUN_TASK_CHECK, [&] {
                if (auto refused = task_refusal_reason(task_); !refused.empty())
                    throw StepFailed{refused};
            }))
            return false;
        if (!step(DRY_RUN_IDENTITY, [&] {
                if (!return_to_workbench(site_)) throw StepFailed{"未能进入税局工作台"};
                expect(ensure_correct_identity(site_, config_.shanghu_ming));
            }))
            return false;
        if (!step(DRY_RUN_HALL, [&] { expect(enter_invoice_business(site_)); })) return false;
        if (!step(DRY_RUN_FORM, [&] {
                expect(navigate_to_invoice_form(site_));
                expect_seller();
            }))
            return false;
        if (step(DRY_RUN_TICKET_TYPE,
                 [&] { expect(ensure_ordinary_invoice_ticket_type(site_, 3.0, false)); }) &&
            step(DRY_RUN_BANK_PROMPT,
                 [&] { expect(handle_missing_bank_account_prompt(site_, 20.0, 0.0)); }) &&
            fill()) {
            step(DRY_RUN_CHECK, [&] { final_check(); });
        }
        return true;
    }

    // Runs one step, timed; its failure (a StepFailed, any error, the login page) is recorded,
    // not thrown. A stop passes through.
    bool step(const std::string& name, const std::function<void()>& work) {
        pace_.check_stop();
        log("▶ " + name);
        last_failure_line_.clear();
        const auto start = pace_.now();
        DryRunStep done{name, true, 0.0, ""};
        try {
            work();
        } catch (const StepFailed& failed) {
            done.passed = false;
            done.detail = failed.detail;
        } catch (const LoginPageShown&) {
            done.passed = false;
            done.detail = TAX_SITE_LOGIN_EXPIRED_REASON;
        } catch (const std::exception& error) {
            done.passed = false;
            done.detail = error.what();
        }
        done.seconds = pace_.seconds_since(start);
        record(std::move(done));
        return report_.steps.back().passed;
    }

    void record(DryRunStep done) {
        done.detail = core::utf8_truncate(mask_bank_accounts(done.detail), 200);
        log(fmt::format("{} {}（{:.1f} 秒）{}", done.passed ? "✅" : "❌", done.name, done.seconds,
                        done.detail.empty() ? "" : "：" + done.detail));
        report_.steps.push_back(std::move(done));
    }

    // A step function's false answer: the step's last failure line says why.
    void expect(bool done) {
        if (done) return;
        auto why = last_failure_line_;
        for (const std::string mark : {"❌", "⏱️"}) {
            if (why.starts_with(mark)) why = core::trim(why.substr(mark.size()));
        }
        throw StepFailed{why.empty() ? "未完成" : why};
    }

    void expect_seller() {
        if (config_.shanghu_ming.empty()) return;
        if (!site_.await({"开票页面销售方显示为 " + config_.shanghu_ming,
                          "return M.form.sellerNamed(args[0]) === 'no' ? null : true;",
                          nlohmann::json::array({config_.shanghu_ming})},
                         SELLER_SECONDS)) {
            throw StepFailed{"当前开票页面的销售方不是 [" + config_.shanghu_ming + "]"};
        }
    }

    // The buyer, every line and the remark, each its own step, from one fill of the form that is
    // not submitted: each runs from its first line in the log to the next one's.
    bool fill() {
        std::vector<cdp::WaitClock::TimePoint> line_starts;
        std::optional<cdp::WaitClock::TimePoint> remark_start;
        on_line_ = [&](const std::string& text) {
            note_failure(text);
            if (core::contains(text, LINE_START_MARK)) line_starts.push_back(pace_.now());
            if (text.starts_with(REMARK_START_MARK)) remark_start = pace_.now();
        };
        log("▶ " + std::string(DRY_RUN_BUYER));
        last_failure_line_.clear();
        const auto start = pace_.now();
        FormFill filled;
        try {
            filled = fill_invoice_form(
                site_, data_, [this] { return pace_.stop_requested(); }, false);
        } catch (const LoginPageShown&) {
            filled = {false, TAX_SITE_LOGIN_EXPIRED_REASON};
        }
        const auto end = pace_.now();
        on_line_ = [this](const std::string& text) { note_failure(text); };
        const auto seconds = [](auto from, auto to) {
            return std::chrono::duration<double>(to - from).count();
        };
        // The step the fill stopped in: the remark once it started, else the last line started,
        // else the buyer.
        const std::size_t started = line_starts.size();
        const auto failure_in = [&](bool here) { return !filled.ok && here ? filled.reason : ""; };
        record({DRY_RUN_BUYER, filled.ok || started > 0,
                seconds(start, started > 0 ? line_starts[0] : end), failure_in(started == 0)});
        for (std::size_t row = 0; row < started; ++row) {
            const bool last = row + 1 == started;
            const bool failed_here = !filled.ok && last && !remark_start;
            record({dry_run_line_step(row + 1), !failed_here,
                    seconds(line_starts[row],
                            last ? remark_start.value_or(end) : line_starts[row + 1]),
                    failure_in(failed_here)});
        }
        if (remark_start) {
            record({DRY_RUN_REMARK, filled.ok, seconds(*remark_start, end), failure_in(true)});
        }
        return filled.ok;
    }

    void note_failure(const std::string& text) {
        if (text.starts_with("❌") || text.starts_with("⏱️")) last_failure_line_ = text;
    }

    void final_check() {
        const auto start = pace_.now();
        const auto check = detail::settled_check(
            pace_, [&] { return validate_invoice_detail_before_submit(site_, data_); },
            [&] { return pace_.seconds_since(start) >= CHECK_SECONDS; });
        if (check.ok) return;
        std::string errors;
        for (const auto& error : check.errors) errors += (errors.empty() ? "" : "；") + error;
        throw StepFailed{errors.empty() ? "校验未通过" : errors};
    }

    const model::InvoiceTask& task_;
    const LineSink& log_callback_;
    const TaxSiteFlowOptions& options_;
    RpaData data_;
    MerchantConfig config_;
    DryRunReport report_;
    std::function<void(const std::string&)> on_line_ = [this](const std::string& text) {
        note_failure(text);
    };
    std::string last_failure_line_;
    Pace pace_;
    SiteSession site_;
};

}  // namespace

std::string dry_run_line_step(std::size_t row) { return "第 " + std::to_string(row) + " 行明细"; }

bool DryRunReport::passed() const { return !steps.empty() && failed_step() == nullptr; }

const DryRunStep* DryRunReport::failed_step() const {
    for (const auto& step : steps) {
        if (!step.passed) return &step;
    }
    return nullptr;
}

model::InvoiceTask dry_run_sample_task(const model::InvoiceSubject& subject,
                                       const model::Product& product) {
    const auto price = invoice::decimal_or_none(product.default_unit_price);
    const bool priced = price && *price > invoice::Decimal();
    const std::string amount = priced ? core::trim(product.default_unit_price) : "1";
    model::InvoiceTask task;
    task.task_id = DRY_RUN_TASK_ID;
    task.buyer_name = SAMPLE_BUYER;
    task.total_amount = amount;
    task.invoice_subject_id = subject.id;
    task.invoice_subject_name = subject.name;
    task.invoice_subject_tax_id = subject.tax_id;
    task.invoice_subject_province = subject.province;
    task.invoice_subject_bank_name = subject.bank_name;
    task.invoice_subject_bank_account = subject.bank_account;
    task.invoice_subject_bank_info_preset = subject.bank_info_preset;
    task.items = {model::InvoiceLine{.product_id = product.id,
                                     .product_name = product.name,
                                     .search_keyword = product.search_keyword,
                                     .spec = product.spec,
                                     .unit = product.unit,
                                     .quantity = "1",
                                     .unit_price = amount,
                                     .amount = amount}};
    return task;
}

DryRunReport run_dry_run(const std::shared_ptr<cdp::Tab>& page, const model::InvoiceTask& task,
                         const LineSink& log_callback, std::stop_token stop,
                         const TaxSiteFlowOptions& options) {
    if (!page) throw TaxSiteFlowError("浏览器未打开");
    return DryRun(page, task, log_callback, std::move(stop), options).run();
}

}  // namespace kestrova::taxsite
