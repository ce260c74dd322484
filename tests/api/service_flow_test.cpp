#include <gtest/gtest.h>

#include "api/merchant_client_api.h"
#include "api_error_capture.h"
#include "support/service_sandbox.h"

// The operations against the stateful sandbox: parsed results and the service's refusals.
namespace kestrova::api {
namespace {

using model::InvoiceLine;
using model::InvoiceRequest;
using model::InvoiceSubject;
using model::InvoiceTask;
using model::Product;
using model::QueuedApproval;
using model::ReviewPayload;
using model::TaskEventFeed;
using nlohmann::json;
using testing_support::error_of;

const json SUBJECT = {{"name", "合肥测试科技有限公司"},
                      {"tax_id", "91340100MA2N0XXXXA"},
                      {"province", "安徽"},
                      {"bank_name", "工商银行"},
                      {"bank_account", "6222000011112222"}};
const json PRODUCT = {{"name", "技术服务费"},
                      {"unit", "项"},
                      {"default_unit_price", "100"},
                      {"allow_amount_edit", true}};
const InvoiceLine LINE{.product_name = "技术服务费",
                       .unit = "项",
                       .quantity = "1",
                       .unit_price = "88.88",
                       .amount = "88.88"};

class ServiceFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto seeded = sandbox.control(
            "POST", "seed",
            {{"username", "shop"},
             {"password", "secret1"},
             {"email", "shop@example.cn"},
             {"subjects", {SUBJECT}},
             {"products", {PRODUCT}},
             {"qrcodes", {{{"name", "前台"}, {"subject_index", 0}, {"product_index", 0}}}}});
        subject_id = seeded["subjects"][0];
        product_id = seeded["products"][0];
        qrcode_id = seeded["qrcodes"][0];
        const MerchantClientApi anonymous{.base_url = sandbox.http_url()};
        const LoginResult login = anonymous.login({"shop", "secret1", "PC", "uid-1", "0.2.75"});
        api = {.base_url = sandbox.http_url(),
               .device_id = login.device_id,
               .device_token = login.device_token,
               .client_version = "0.2.75"};
    }

    json submit_buyer_request(const std::string& buyer_name) const {
        return sandbox.control(
            "POST", "buyer_request",
            {{"username", "shop"},
             {"subject_id", subject_id},
             {"buyer", {{"name", buyer_name}, {"email", "buyer@example.cn"}}},
             {"total_amount", "88.88"},
             {"items", {{{"product_name", "技术服务费"}, {"amount", "88.88"}}}}})["request"];
    }

    test::ServiceSandbox sandbox;
    MerchantClientApi api;
    std::string subject_id, product_id, qrcode_id;
};

TEST_F(ServiceFlowTest, LoginRefusesAWrongPasswordWithTheServiceText) {
    const MerchantClientApi anonymous{.base_url = sandbox.http_url()};
    EXPECT_EQ(error_of([&] {
                  anonymous.login({"shop", "wrong", "PC", "uid", "0.2.75"});
              }),
              "用户名或密码错误");
    EXPECT_FALSE(api.device_token.empty());
    const AccountProfile profile = api.fetch_account_profile();
    EXPECT_EQ(profile.username, "shop");
    EXPECT_EQ(profile.email, "shop@example.cn");
    EXPECT_EQ(api.save_account_profile("13900000000", "new@example.cn").phone, "13900000000");
}

TEST_F(ServiceFlowTest, APasswordChangedElsewhereEndsTheDeviceLogin) {
    sandbox.control("POST", "change_password", {{"username", "shop"}, {"new_password", "secret2"}});
    try {
        api.pull_waiting_tasks();
        ADD_FAILURE() << "no error";
    } catch (const MerchantClientApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::password_changed) << error.what();
        EXPECT_EQ(error.http_status(), 401);
        EXPECT_TRUE(is_password_changed_error(error));
        EXPECT_TRUE(is_password_changed_error(error.what()));
    }
}

TEST_F(ServiceFlowTest, RequestsFromSubmissionToApproval) {
    const json submitted = submit_buyer_request("安徽买方有限公司");
    const std::string request_id = submitted["id"];

    const auto news = api.wait_notifications(subject_id);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].id, request_id);
    const auto pending = api.pending_requests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].buyer.name, "安徽买方有限公司");
    EXPECT_EQ(pending[0].invoice_subject_id, subject_id);
    EXPECT_EQ(pending[0].account_username, "shop");
    EXPECT_EQ(pending[0].items.at(0).amount, "88.88");
    EXPECT_EQ(pending[0].source.at("created_at"), submitted["created_at"]);

    ReviewPayload review{.buyer_name = "安徽买方有限公司",
                         .buyer_tax_id = "91340100MA2N0YYYYB",
                         .total_amount = "88.88",
                         .note = "已核对",
                         .items = std::vector<InvoiceLine>{LINE}};
    const InvoiceRequest saved = api.save_request(request_id, review);
    EXPECT_EQ(saved.buyer.tax_id, "91340100MA2N0YYYYB");
    EXPECT_EQ(saved.note, "已核对");

    QueuedApproval queued{
        .local_operation_id = "op-1", .request_id = request_id, .attempts = 0, .payload = review};
    const InvoiceTask task = api.approve_request(queued);
    EXPECT_FALSE(task.task_id.empty());
    EXPECT_EQ(task.status, "pending");
    EXPECT_EQ(task.invoice_subject_name, "合肥测试科技有限公司");
    queued.attempts = 1;
    const InvoiceTask resent = api.approve_request(queued);
    EXPECT_EQ(resent.task_id, task.task_id);
    EXPECT_EQ(api.pull_waiting_tasks().size(), 1u);
    EXPECT_TRUE(api.pending_requests().empty());

    try {
        api.save_request(request_id, review);
        ADD_FAILURE() << "saved";
    } catch (const MerchantClientApiError& error) {
        EXPECT_STREQ(error.what(), "该申请当前状态不能保存");
        EXPECT_EQ(error.kind(), ApiErrorKind::service_refusal);
        EXPECT_EQ(error.http_status(), 400);
    }
}

TEST_F(ServiceFlowTest, TaskEventsAfterAnIdAndTheResultUpload) {
    const auto events = api.task_events();
    const json console =
        sandbox.control("POST", "console_task",
                        {{"username", "shop"},
                         {"subject_id", subject_id},
                         {"buyer_name", "甲公司"},
                         {"total_amount", "10"},
                         {"items", {{{"product_name", "服务"}, {"amount", "10"}}}}});
    const std::string task_id = console["task"]["task_id"];
    const TaskEventFeed fresh =
        api.task_events(events.latest_event_id.empty() ? "0-0" : events.latest_event_id);
    ASSERT_EQ(fresh.events.size(), 1u);
    EXPECT_EQ(fresh.events[0].task_id, task_id);
    EXPECT_FALSE(fresh.need_reconcile);

    EXPECT_TRUE(api.save_task(task_id, {.buyer_name = "甲公司",
                                        .buyer_tax_id = "",
                                        .buyer_email = "a@example.cn",
                                        .total_amount = "10",
                                        .note = "改",
                                        .items = std::vector{LINE}})
                    .ok);
    EXPECT_TRUE(api.complete_executor_task(task_id, "26342000000000000000", "/pdf/a.pdf", "a.pdf",
                                           {{"info", "开票客户端上报开票成功"}})
                    .ok);
    const TaskEventFeed after = api.task_events(fresh.latest_event_id);
    ASSERT_EQ(after.events.size(), 1u);
    EXPECT_EQ(after.events[0].status, "success");
    EXPECT_EQ(after.events[0].invoice_number, "26342000000000000000");
    const auto reconciled = api.reconcile_tasks({task_id, "task-unknown"});
    ASSERT_EQ(reconciled.size(), 1u);
    EXPECT_EQ(reconciled[0].local_pdf_path, "/pdf/a.pdf");
    const OkReply late_edit = api.save_task(task_id, {.buyer_name = "甲公司",
                                                      .buyer_tax_id = "",
                                                      .buyer_email = "",
                                                      .total_amount = "10",
                                                      .note = "",
                                                      .items = std::vector{LINE}});
    EXPECT_FALSE(late_edit.ok);
    EXPECT_FALSE(late_edit.error.empty());
}

TEST_F(ServiceFlowTest, SubjectsProductsAndQrCodes) {
    const auto subjects = api.fetch_subjects();
    ASSERT_EQ(subjects.size(), 1u);
    EXPECT_TRUE(subjects[0].is_default);
    EXPECT_EQ(subjects[0].bank_account, "6222000011112222");
    const InvoiceSubject second =
        api.save_subject({.name = "第二主体", .tax_id = "91110000MA00000000", .province = "北京"});
    api.set_default_subject(second.id);
    api.update_subject(second.id, "建设银行", "6217", true);
    for (const auto& subject : api.fetch_subjects()) {
        EXPECT_EQ(subject.is_default, subject.id == second.id);
        if (subject.id == second.id) {
            EXPECT_TRUE(subject.bank_info_preset);
        }
    }
    EXPECT_FALSE(
        error_of([&] { api.delete_subject(subject_id); }).empty());  // its QR code still uses it

    const auto products = api.fetch_products();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_TRUE(products[0].allow_amount_edit);
    const Product edited =
        api.save_product({.id = product_id, .name = "咨询费", .default_unit_price = "50"});
    EXPECT_EQ(edited.default_unit_price, "50");

    const auto qrcodes = api.fetch_qrcodes();
    ASSERT_EQ(qrcodes.size(), 1u);
    EXPECT_EQ(qrcodes[0].invoice_subject_name, "合肥测试科技有限公司");
    EXPECT_EQ(qrcodes[0].default_product_name, "咨询费");
    const std::string png = api.download_qrcode_png(qrcode_id);
    EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
    api.delete_qrcode(qrcode_id);
    EXPECT_TRUE(api.fetch_qrcodes().empty());
    EXPECT_FALSE(error_of([&] { api.download_qrcode_png(qrcode_id); }).empty());
}

TEST_F(ServiceFlowTest, ManualEntryWithAnAiJob) {
    sandbox.control("POST", "ai", {{"mode", "succeeded"}, {"running_polls", 1}});
    const ManualEntryBootstrap bootstrap = api.manual_entry_bootstrap();
    EXPECT_EQ(bootstrap.subjects.size(), 1u);
    EXPECT_EQ(bootstrap.qrcodes.size(), 1u);
    ASSERT_TRUE(bootstrap.ai_policy.remaining_quota.has_value());

    const AiJobCreated job =
        api.manual_entry_ai_job_create("合肥买方科技有限公司 91340100MA2N0ZZZZC 88.88元 x@y.cn");
    EXPECT_EQ(*job.ai_policy.remaining_quota, *bootstrap.ai_policy.remaining_quota - 1);
    EXPECT_EQ(api.manual_entry_ai_job_detail(job.job_id).status, "running");
    const AiJob done = api.manual_entry_ai_job_detail(job.job_id);
    EXPECT_EQ(done.status, "succeeded");
    EXPECT_EQ(done.result.value("buyer_tax_id", ""), "91340100MA2N0ZZZZC");

    const InvoiceTask task = api.manual_entry_task_create({.invoice_subject_id = subject_id,
                                                           .default_product_id = product_id,
                                                           .buyer_name = "合肥买方科技有限公司",
                                                           .total_amount = "88.88",
                                                           .items = {LINE},
                                                           .source = "client_ai",
                                                           .ai_log_id = job.job_id});
    EXPECT_EQ(task.status, "pending");
    const auto suggestions = api.manual_entry_buyer_search("合肥买方");
    ASSERT_EQ(suggestions.size(), 1u);
    EXPECT_EQ(suggestions[0].name, "合肥买方科技有限公司");
}

TEST_F(ServiceFlowTest, EmailConfigurationAndReferenceLists) {
    const model::CloudEmailConfig saved =
        api.save_email_config({"qq", "shop@qq.com", "smtp.qq.com", "465", true});
    EXPECT_EQ(saved.smtp_port, "465");
    const EmailConfigs configs = api.fetch_email_configs();
    ASSERT_EQ(configs.configs.size(), 1u);
    EXPECT_EQ(configs.config.email_address, "shop@qq.com");
    EXPECT_TRUE(configs.config.use_ssl);
    EXPECT_FALSE(api.fetch_tax_regions().empty());
    EXPECT_FALSE(api.fetch_sidebar_announcements().empty());
    EXPECT_FALSE(api.fetch_support_contact().qq.empty());
    EXPECT_GT(api.official_email_quota().pdf_max_bytes.value_or(0), 0);
    // The official mailbox has no server, address or port.
    EXPECT_EQ(api.save_email_config({"official", "", "", "", true}).provider, "official");
}

}  // namespace
}  // namespace kestrova::api
