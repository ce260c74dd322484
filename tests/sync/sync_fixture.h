#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/merchant_client_api.h"
#include "model/invoice_line.h"
#include "model/review_payload.h"
#include "store/client_store.h"
#include "support/service_sandbox.h"
#include "support/temp_dir.h"
#include "sync/step_context.h"
#include "sync/ui_queue.h"

namespace kestrova::sync::testing {

inline constexpr const char* ACCOUNT = "shop";
inline constexpr const char* SUBJECT_NAME = "合肥测试科技有限公司";

model::InvoiceLine line_of(const std::string& amount, const std::string& product = "技术服务费");
model::ReviewPayload review_of(const std::string& buyer_name, const std::string& amount);

// The service sandbox with one merchant (two invoice subjects, one product) logged in on one
// device, a store on a fresh data directory, and the queue the steps post to.
class SyncFixture : public ::testing::Test {
  protected:
    SyncFixture();

    // A session client of the merchant's device; with a stop token, one of that login.
    api::MerchantClientApi client(std::stop_token stop = {}) const;
    StepContext context(std::stop_token stop = {}) { return {store, client(stop), queue, gates}; }

    // A buyer's request on the service; the request object.
    nlohmann::json submit_request(const std::string& buyer_name,
                                  const std::string& amount = "88.00",
                                  const std::string& subject = "") const;
    // A task made in the service's web console; the task object.
    nlohmann::json console_task(const std::string& buyer_name, const std::string& amount = "10",
                                const std::string& subject = "") const;
    // The merchant's account as the service holds it.
    nlohmann::json service_account() const;
    // The logged requests to the path (without query), oldest first.
    std::vector<nlohmann::json> logged(const std::string& path) const;
    static nlohmann::json body_of(const nlohmann::json& logged_request);
    void add_fault(nlohmann::json fault) const;
    // Waits (up to a generous deadline) until the sandbox holds `count` requests.
    void wait_for_held(int count) const;
    // Runs the step twice at once while the service holds every call to the path: the second run
    // must not reach the service while the first waits for its answer. Both have ended after.
    void run_twice_while_held(const std::string& path, const std::function<void()>& step);

    // A task of the service with one official mail reserved, its PDF written and queued here.
    void queue_official_pdf(const std::string& task_id, const std::string& pdf_bytes);

    // One piece of every kind of local work waiting to go up: an approval, a task result and an
    // official PDF (the official mailbox active).
    struct LocalWork {
        std::string request_id;
        std::string operation_id;
        std::string finished_task;
        std::string mailed_task;
    };
    LocalWork queue_local_work();

    // Everything posted since the fixture was built, oldest first (the queue is drained into it).
    const std::vector<UiMessage>& messages();
    std::vector<UiMessage> messages_of(UiMessageKind kind);
    std::vector<std::string> texts_of(UiMessageKind kind);

    // Waits (polling, up to a generous deadline) until the condition holds.
    static bool eventually(const std::function<bool()>& condition);

    test::TempDir dir;
    test::ServiceSandbox sandbox;
    store::ClientStore store{dir / "client.db"};
    UiQueue queue;
    SendingGates gates;
    std::string subject_id;
    std::string other_subject_id;
    std::string product_id;
    std::string device_id;
    std::string device_token;

  private:
    std::vector<UiMessage> posted_;
};

// The record member of a message payload, empty when absent.
std::string record_value(const UiPayload& payload, const std::string& key);

}  // namespace kestrova::sync::testing
