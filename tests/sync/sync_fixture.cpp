#include "sync_fixture.h"

#include <chrono>
#include <thread>

#include "core/paths.h"
#include "crypto/sha256.h"
#include "sync/request_sync.h"
#include "sync/task_sync.h"

namespace kestrova::sync::testing {

using nlohmann::json;

model::InvoiceLine line_of(const std::string& amount, const std::string& product) {
    return {.product_name = product,
            .unit = "项",
            .quantity = "1",
            .unit_price = amount,
            .amount = amount};
}

model::ReviewPayload review_of(const std::string& buyer_name, const std::string& amount) {
    return {.buyer_name = buyer_name,
            .buyer_tax_id = "",
            .buyer_email = "buyer@example.cn",
            .buyer_phone = "",
            .total_amount = amount,
            .note = "",
            .items = std::vector<model::InvoiceLine>{line_of(amount)}};
}

SyncFixture::SyncFixture() {
    const json seeded = sandbox.control(
        "POST", "seed",
        {{"username", ACCOUNT},
         {"password", "secret1"},
         {"email", "shop@example.cn"},
         {"subjects",
          {{{"name", SUBJECT_NAME},
            {"tax_id", "91340100MA2N0XXXXA"},
            {"province", "安徽"},
            {"bank_name", "工商银行"},
            {"bank_account", "6222000011112222"}},
           {{"name", "第二测试主体"}, {"tax_id", "91110000MA00000000"}, {"province", "北京"}}}},
         {"products", {{{"name", "技术服务费"}, {"unit", "项"}}}}});
    subject_id = seeded["subjects"][0];
    other_subject_id = seeded["subjects"][1];
    product_id = seeded["products"][0];
    const api::MerchantClientApi anonymous{.base_url = sandbox.http_url()};
    const api::LoginResult login = anonymous.login({ACCOUNT, "secret1", "PC", "uid-1", "0.2.75"});
    device_id = login.device_id;
    device_token = login.device_token;
    store.sync_subject_cache({{.id = subject_id, .name = SUBJECT_NAME},
                              {.id = other_subject_id, .name = "第二测试主体"}});
    sandbox.control("POST", "requests/clear", json::object());
}

api::MerchantClientApi SyncFixture::client(std::stop_token stop) const {
    return {.base_url = sandbox.http_url(),
            .device_id = device_id,
            .device_token = device_token,
            .client_version = "0.2.75",
            .stop = std::move(stop)};
}

json SyncFixture::submit_request(const std::string& buyer_name, const std::string& amount,
                                 const std::string& subject) const {
    const model::InvoiceLine line = line_of(amount);
    return sandbox.control("POST", "buyer_request",
                           {{"username", ACCOUNT},
                            {"subject_id", subject.empty() ? subject_id : subject},
                            {"buyer", {{"name", buyer_name}, {"email", "buyer@example.cn"}}},
                            {"total_amount", amount},
                            {"items", json::array({line})}})["request"];
}

json SyncFixture::console_task(const std::string& buyer_name, const std::string& amount,
                               const std::string& subject) const {
    return sandbox.control("POST", "console_task",
                           {{"username", ACCOUNT},
                            {"subject_id", subject.empty() ? subject_id : subject},
                            {"buyer_name", buyer_name},
                            {"buyer_email", "buyer@example.cn"},
                            {"total_amount", amount},
                            {"items", json::array({line_of(amount)})}})["task"];
}

json SyncFixture::service_account() const {
    return sandbox.control("GET", "state").at("accounts").at(ACCOUNT);
}

std::vector<json> SyncFixture::logged(const std::string& path) const {
    std::vector<json> found;
    for (const json& entry : sandbox.requests()) {
        if (entry.value("path", "") == path) found.push_back(entry);
    }
    return found;
}

json SyncFixture::body_of(const json& logged_request) {
    return json::parse(logged_request.at("body").get<std::string>());
}

void SyncFixture::add_fault(json fault) const { sandbox.add_fault(fault); }

void SyncFixture::wait_for_held(int count) const {
    ASSERT_TRUE(eventually([&] { return sandbox.control("GET", "faults/held")["held"] == count; }))
        << "the sandbox never held " << count << " requests";
}

void SyncFixture::run_twice_while_held(const std::string& path, const std::function<void()>& step) {
    add_fault({{"kind", "hold"}, {"path", path}, {"times", 2}});
    std::thread first(step);
    wait_for_held(1);
    std::thread second(step);
    // A second run that sent anything would show as a second held call by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sandbox.control("GET", "faults/held")["held"], 1);
    sandbox.control("POST", "faults/release", json::object());
    first.join();
    second.join();
}

void SyncFixture::queue_official_pdf(const std::string& task_id, const std::string& pdf_bytes) {
    const auto reservation = client().official_email_preflight({task_id});
    const auto pdf = dir / (task_id + ".pdf");
    test::write_file(pdf, pdf_bytes);
    store.queue_official_pdf_upload(task_id, core::path_to_utf8(pdf), task_id + ".pdf",
                                    static_cast<std::int64_t>(pdf_bytes.size()),
                                    crypto::sha256_file_hex(pdf), reservation.reservation_id);
}

SyncFixture::LocalWork SyncFixture::queue_local_work() {
    LocalWork work;
    work.request_id = submit_request("安徽买方有限公司")["id"];
    refresh_pending_direct(context());
    work.operation_id =
        store.queue_approval(work.request_id, review_of("安徽买方有限公司", "88.00"));
    work.finished_task = console_task("甲公司")["task_id"];
    work.mailed_task = console_task("乙公司")["task_id"];
    pull_waiting_tasks(context());
    store.mark_task_success(work.finished_task, "26342000000000000000", "/pdf/a.pdf");
    store.save_email_config("official", "", "", "", "", true);
    queue_official_pdf(work.mailed_task, "%PDF-1.7 official");
    return work;
}

const std::vector<UiMessage>& SyncFixture::messages() {
    for (auto& message : queue.take_all()) posted_.push_back(std::move(message));
    return posted_;
}

std::vector<UiMessage> SyncFixture::messages_of(UiMessageKind kind) {
    std::vector<UiMessage> found;
    for (const auto& message : messages()) {
        if (message.kind == kind) found.push_back(message);
    }
    return found;
}

std::vector<std::string> SyncFixture::texts_of(UiMessageKind kind) {
    std::vector<std::string> texts;
    for (const auto& message : messages_of(kind)) texts.push_back(payload_text(message.payload));
    return texts;
}

bool SyncFixture::eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string record_value(const UiPayload& payload, const std::string& key) {
    if (const auto* record = std::get_if<UiRecord>(&payload)) {
        const auto found = record->find(key);
        if (found != record->end()) return found->second;
    }
    return {};
}

}  // namespace kestrova::sync::testing
