// The resend flows' edges against the service sandbox: answers the client does not expect, a
// quota the service leaves out, and a configuration that cannot become SMTP parameters.
#include "ui/logic/invoice_resend.h"

#include <mutex>

#include <gtest/gtest.h>

#include "core/paths.h"
#include "core/version.h"
#include "mail/curl_smtp_transport.h"
#include "support/service_sandbox.h"
#include "support/temp_dir.h"

namespace kestrova::ui {
namespace {

using nlohmann::json;

constexpr const char* PREPARE = "/api/client/official-email/resend/prepare/";

class ResendFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sandbox.control("POST", "seed", {{"username", "shop"}, {"password", "secret1"}});
        api.base_url = sandbox.http_url();
        api.client_version = std::string(core::VERSION);
        const api::LoginResult login = api.login({"shop", "secret1", "PC", "uid", "0.2.75"});
        api.device_id = login.device_id;
        api.device_token = login.device_token;
        task.task_id =
            sandbox.control("POST", "console_task",
                            {{"username", "shop"}, {"status", "success"}})["task"]["task_id"];
        task.buyer_name = "买方";
        task.buyer_email = "buyer@example.net";
        task.total_amount = "10";
    }

    ResendServices services() {
        return ResendServices{.build_api = [this] { return api; },
                              .store = store,
                              .transport = std::make_shared<mail::CurlSmtpTransport>(),
                              .clock = std::make_shared<core::SystemClock>(),
                              .data_dir = dir.path(),
                              .log =
                                  [this](const std::string& line) {
                                      const std::lock_guard<std::mutex> lock(mutex);
                                      log.push_back(line);
                                  },
                              .on_quota_stored = [this](const auto&) { ++quotas; }};
    }

    void answer_prepare_with(const json& reply) {
        sandbox.add_fault({{"kind", "raw"},
                           {"path", PREPARE},
                           {"status", 200},
                           {"content_type", "application/json"},
                           {"body", reply.dump()}});
    }

    test::TempDir dir;
    store::ClientStore store{dir / "client.db"};
    test::ServiceSandbox sandbox;
    api::MerchantClientApi api{.timeout = 10};
    model::InvoiceTask task;
    std::mutex mutex;
    std::vector<std::string> log;
    int quotas = 0;
};

TEST_F(ResendFlowTest, AnUnknownStatusFailsWithThatStatus) {
    answer_prepare_with({{"ok", true}, {"status", "done"}, {"reservation_id", "r1"}});
    const ResendResult result =
        run_official_resend(task, "buyer@example.net", RESEND_ORIGINAL, services());
    EXPECT_EQ(result, (ResendResult{false, "官方代发返回未知状态: done", "buyer@example.net"}));
    EXPECT_EQ(log, std::vector<std::string>{"[买方] 官方代发补发异常: 官方代发返回未知状态: done"});
}

// Without a quota in the answer the stored one stays as it was (not "--").
TEST_F(ResendFlowTest, AnAnswerWithoutQuotaLeavesTheStoredQuota) {
    store.save_official_email_quota({.remaining_count = 9, .pending_delivery_count = 2});
    answer_prepare_with({{"ok", true}, {"status", "queued"}, {"reservation_id", "r1"}});
    const ResendResult result =
        run_official_resend(task, "new@example.net", RESEND_CHANGED, services());
    EXPECT_EQ(result, (ResendResult{true, "官方代发已加入发送队列", "new@example.net"}));
    EXPECT_EQ(store.get_setting(store::OFFICIAL_EMAIL_REMAINING_COUNT_KEY), "9");
    EXPECT_EQ(quotas, 0);
    const json sent = json::parse(sandbox.requests().back()["body"].get<std::string>());
    EXPECT_EQ(sent, (json{{"task_id", task.task_id},
                          {"recipient", "new@example.net"},
                          {"delivery_type", "resend_changed"}}));
}

TEST_F(ResendFlowTest, AServiceRefusalIsTheResultText) {
    task.task_id = "task-unknown";
    const ResendResult result =
        run_official_resend(task, "buyer@example.net", RESEND_ORIGINAL, services());
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.message, "任务不存在");
    EXPECT_EQ(log, std::vector<std::string>{"[买方] 官方代发补发异常: 任务不存在"});
}

// The own-mailbox way: a port that is not a number fails in the worker, as an exception text.
TEST_F(ResendFlowTest, AnUnusablePortEndsTheOwnMailboxResend) {
    const std::filesystem::path pdf = dir / "a.pdf";
    test::write_file(pdf, "%PDF");
    task.local_pdf_path = core::path_to_utf8(pdf);
    const model::EmailConfig config{"163", "shop@163.com", "code", "smtp.163.com", "四六五", "1"};
    const PreparedResend prepared =
        prepare_history_resend(task, config, std::nullopt, RESEND_ORIGINAL, services());
    ASSERT_FALSE(prepared.refusal);
    const ResendResult result = prepared.work();
    EXPECT_FALSE(result.sent);
    EXPECT_TRUE(result.message.starts_with("SMTP 端口无效")) << result.message;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "[买方] 正在补发邮件...");
    EXPECT_EQ(log[1], "[买方] 邮件补发异常: " + result.message);
    EXPECT_EQ(result.message.find("code"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::ui
