#include "issuing/dry_run_session.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "core/text.h"
#include "taxsite/flow_outcome.h"

namespace kestrova::issuing {

namespace {

std::optional<model::InvoiceSubject> sample_subject(const store::ClientStore& store,
                                                    const std::string& subject_id) {
    const auto subjects = store.list_cached_subjects();
    const auto found = std::ranges::find_if(subjects, [&](const model::InvoiceSubject& subject) {
        return subject_id.empty() ? subject.is_default : subject.id == subject_id;
    });
    if (found == subjects.end()) return std::nullopt;
    return *found;
}

std::optional<model::Product> sample_product(const store::ClientStore& store,
                                             const std::string& subject_id) {
    const auto products = store.list_cached_products();
    for (const model::QrCode& qrcode : store.list_cached_qrcodes()) {
        if (qrcode.invoice_subject_id != subject_id) continue;
        const std::string product_id = core::trim(qrcode.default_product_id);
        if (product_id.empty()) continue;
        const auto found = std::ranges::find_if(
            products, [&](const model::Product& product) { return product.id == product_id; });
        if (found != products.end()) return *found;
    }
    return std::nullopt;
}

DryRunEnded refused(std::string why) { return {std::nullopt, std::move(why)}; }

DryRunEnded dry_run_on_site(const DryRunRequest& request, const model::InvoiceTask& task,
                            BrowserQuestions& questions, const RunEvents& events,
                            std::stop_token stop) {
    const auto log = [&events](const std::string& line) { events(RunLogLine{line}); };
    log("正在连接或启动税局浏览器...");
    const TaxBrowserOpening opening = open_section_browser(
        request.browser_setup, request.browser, task.invoice_subject_id, questions, events);
    switch (opening.outcome) {
        case TaxBrowserOpening::Outcome::opened:
            break;
        case TaxBrowserOpening::Outcome::no_address:
            return refused(TAX_ADDRESS_MISSING_TEXT);
        case TaxBrowserOpening::Outcome::failed:
            return refused("连接或启动税局浏览器失败: " + opening.error);
        case TaxBrowserOpening::Outcome::declined:
            return refused("未打开税局浏览器，试开票未进行");
    }
    const std::shared_ptr<cdp::Tab> page = opening.manager->page();
    if (!page) return refused("税局浏览器没有可用的页面，试开票未进行");
    try {
        return {taxsite::run_dry_run(page, task, log, std::move(stop), request.flow), {}};
    } catch (const taxsite::TaxSiteStopped&) {
        return refused(DRY_RUN_STOPPED);
    } catch (const std::exception& error) {
        // The browser or its tab went away under the road.
        return refused(std::string("试开票中断: ") + error.what());
    }
}

}  // namespace

std::variant<model::InvoiceTask, std::string> dry_run_task(const store::ClientStore& store,
                                                           const std::string& subject_id,
                                                           const std::string& task_id) {
    if (!task_id.empty()) {
        std::optional<model::InvoiceTask> task = store.get_task(task_id);
        if (!task) return std::string(DRY_RUN_NO_TASK);
        return std::move(*task);
    }
    const std::optional<model::InvoiceSubject> subject = sample_subject(store, subject_id);
    if (!subject) return std::string(DRY_RUN_NO_SUBJECT);
    const std::optional<model::Product> product = sample_product(store, subject->id);
    if (!product) return std::string(DRY_RUN_NO_PRODUCT);
    return taxsite::dry_run_sample_task(*subject, *product);
}

void run_dry_run_session(const DryRunRequest& request, BrowserQuestions& questions,
                         const RunEvents& events, std::stop_token stop) {
    auto chosen = dry_run_task(request.browser_setup.store, request.subject_id, request.task_id);
    if (std::string* why = std::get_if<std::string>(&chosen)) {
        events(RunLogLine{"试开票未进行：" + *why});
        events(refused(std::move(*why)));
        return;
    }
    const auto& task = std::get<model::InvoiceTask>(chosen);
    events(dry_run_on_site(request, task, questions, events, std::move(stop)));
}

}  // namespace kestrova::issuing
