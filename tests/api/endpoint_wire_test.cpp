#include <functional>

#include <gtest/gtest.h>

#include "api/merchant_client_api.h"
#include "api_error_capture.h"
#include "kestrova/build_config.h"
#include "support/service_sandbox.h"

// Every operation's exact request on the wire, against a sandbox that answers "{}" to all.
namespace kestrova::api {
namespace {

using model::InvoiceLine;
using model::OfficialEmailQuota;
using model::QueuedApproval;
using model::ReviewPayload;
using nlohmann::json;

const InvoiceLine LINE{.product_id = "p1",
                       .product_name = "技术服务费",
                       .search_keyword = "技术",
                       .spec = "",
                       .unit = "项",
                       .quantity = "1",
                       .unit_price = "88.88",
                       .amount = "88.88"};
const std::string LINE_JSON =
    R"({"product_id":"p1","product_name":"技术服务费","search_keyword":"技术","spec":"","unit":"项",)"
    R"("quantity":"1","unit_price":"88.88","amount":"88.88"})";
const ReviewPayload REVIEW{.buyer_name = "买方公司",
                           .buyer_tax_id = "91340100MA2N0XXXXA",
                           .buyer_email = "b@example.cn",
                           .buyer_phone = "13800000000",
                           .total_amount = "88.88",
                           .note = "备注",
                           .items = std::vector<InvoiceLine>{LINE}};
const std::string REVIEW_JSON =
    R"({"buyer_name":"买方公司","buyer_tax_id":"91340100MA2N0XXXXA","buyer_email":"b@example.cn",)"
    R"("buyer_phone":"13800000000","total_amount":"88.88","note":"备注","items":[)" +
    LINE_JSON + "]";

struct WireCase {
    const char* name;
    std::function<void(const MerchantClientApi&)> call;
    const char* method;
    std::string path;
    std::string query;
    std::string body;  // empty: no body at all
};

std::vector<WireCase> wire_cases() {
    const UploadRequest upload{.task_id = "t1",
                               .file_name = "发票.pdf",
                               .file_size = 1024,
                               .sha256 = std::string(64, 'a'),
                               .reservation_id = "r1"};
    const std::string upload_json =
        R"({"task_id":"t1","file_name":"发票.pdf","file_size":1024,"sha256":")" +
        std::string(64, 'a') + R"(","reservation_id":"r1"})";
    return {
        {"register",
         [](auto& a) {
             a.register_account({"u", "p1", "p1", "138", "u@x.cn"});
         },
         "POST", "/api/client/register/", "",
         R"({"username":"u","password":"p1","password_confirm":"p1","phone":"138","email":"u@x.cn"})"},
        {"login",
         [](auto& a) {
             a.login({"张三", "密码", "PC-1", "uid-1", "0.2.75"});
         },
         "POST", "/api/client/login/", "",
         R"({"username":"张三","password":"密码","device_name":"PC-1","device_uid":"uid-1","version":"0.2.75"})"},
        {"profile read", [](auto& a) { a.fetch_account_profile(); }, "GET",
         "/api/client/account/profile/", "", ""},
        {"profile save", [](auto& a) { a.save_account_profile("138", "e@x.cn"); }, "POST",
         "/api/client/account/profile/", "", R"({"phone":"138","email":"e@x.cn"})"},
        {"password change", [](auto& a) { a.change_password("old", "new1", "new1"); }, "POST",
         "/api/client/account/password/change/", "",
         R"({"old_password":"old","new_password":"new1","new_password_confirm":"new1"})"},
        {"reset request", [](auto& a) { a.request_password_reset_code("e@x.cn"); }, "POST",
         "/api/client/account/password/reset/request/", "", R"({"email":"e@x.cn"})"},
        {"reset confirm",
         [](auto& a) {
             a.confirm_password_reset_code({"e@x.cn", "123456", "n1", "n1"});
         },
         "POST", "/api/client/account/password/reset/confirm/", "",
         R"({"email":"e@x.cn","code":"123456","new_password":"n1","new_password_confirm":"n1"})"},
        {"pending all", [](auto& a) { EXPECT_TRUE(a.pending_requests().empty()); }, "GET",
         "/api/client/requests/pending/", "", ""},
        {"pending subject", [](auto& a) { a.pending_requests("s1"); }, "GET",
         "/api/client/requests/pending/", "subject_id=s1", ""},
        {"wait", [](auto& a) { EXPECT_TRUE(a.wait_notifications("s 1").empty()); }, "GET",
         "/api/client/notifications/wait/", "subject_id=s+1", ""},
        {"save request", [](auto& a) { a.save_request("req-1", REVIEW); }, "POST",
         "/api/client/requests/save/", "", REVIEW_JSON + R"(,"request_id":"req-1"})"},
        {"approve", [](auto& a) { a.approve_request("req-1", REVIEW); }, "POST",
         "/api/client/requests/approve/", "", REVIEW_JSON + R"(,"request_id":"req-1"})"},
        {"approve queued",
         [](auto& a) {
             a.approve_request(QueuedApproval{.local_operation_id = "op-1",
                                              .request_id = "req-1",
                                              .attempts = 2,
                                              .payload = REVIEW});
         },
         "POST", "/api/client/requests/approve/", "",
         REVIEW_JSON + R"(,"request_id":"req-1","local_operation_id":"op-1","attempts":2})"},
        {"delete request", [](auto& a) { a.delete_request("req-1"); }, "POST",
         "/api/client/requests/delete/", "", R"({"request_id":"req-1"})"},
        {"pull default", [](auto& a) { EXPECT_TRUE(a.pull_tasks().empty()); }, "GET",
         "/api/client/tasks/pull/", "days=30", ""},
        {"pull subject", [](auto& a) { a.pull_tasks(7, "s1"); }, "GET", "/api/client/tasks/pull/",
         "days=7&subject_id=s1", ""},
        {"pull waiting", [](auto& a) { a.pull_waiting_tasks("s1"); }, "GET",
         "/api/client/tasks/pull/", "status=waiting&subject_id=s1", ""},
        {"events first", [](auto& a) { EXPECT_FALSE(a.task_events().need_reconcile); }, "GET",
         "/api/client/tasks/events/", "", ""},
        {"events after", [](auto& a) { a.task_events("1-0"); }, "GET", "/api/client/tasks/events/",
         "last_event_id=1-0", ""},
        {"reconcile",
         [](auto& a) {
             a.reconcile_tasks({"t1", "t2"});
         },
         "POST", "/api/client/tasks/reconcile/", "", R"({"task_ids":["t1","t2"]})"},
        {"save task",
         [](auto& a) {
             EXPECT_FALSE(a.save_task("t1", {.buyer_name = "买方",
                                             .buyer_tax_id = "",
                                             .buyer_email = "b@x.cn",
                                             .total_amount = "88.88",
                                             .note = "",
                                             .items = std::vector{LINE}})
                              .ok);
         },
         "POST", "/api/client/tasks/t1/save/", "",
         R"({"buyer_name":"买方","buyer_tax_id":"","buyer_email":"b@x.cn","total_amount":"88.88","note":"",)"
         R"("items":[)" +
             LINE_JSON + "]}"},
        {"save task, members left out go empty",
         [](auto& a) { EXPECT_FALSE(a.save_task("t1", {.buyer_email = "b@x.cn"}).ok); }, "POST",
         "/api/client/tasks/t1/save/", "",
         R"({"buyer_name":"","buyer_tax_id":"","buyer_email":"b@x.cn","total_amount":"","note":"",)"
         R"("items":[]})"},
        {"result success",
         [](auto& a) {
             a.complete_executor_task("t1", "2634", "D:\\fapiao_pdf\\a.pdf", "a.pdf",
                                      {{"info", "开票客户端上报开票成功"}});
         },
         "POST", "/api/executor/tasks/t1/complete/", "",
         R"({"invoice_number":"2634","local_path":"D:\\fapiao_pdf\\a.pdf","file_name":"a.pdf",)"
         R"("logs":[{"level":"info","message":"开票客户端上报开票成功"}]})"},
        {"result failure",
         [](auto& a) {
             a.fail_executor_task("t1", "失败", {{"error", "失败"}});
         },
         "POST", "/api/executor/tasks/t1/fail/", "",
         R"({"failure_reason":"失败","need_manual":false,"logs":[{"level":"error","message":"失败"}]})"},
        {"bootstrap", [](auto& a) { EXPECT_TRUE(a.manual_entry_bootstrap().subjects.empty()); },
         "GET", "/api/client/manual-entry/bootstrap/", "", ""},
        {"buyer search", [](auto& a) { a.manual_entry_buyer_search("安徽 科技&1"); }, "GET",
         "/api/client/manual-entry/buyers/search/", "q=%E5%AE%89%E5%BE%BD+%E7%A7%91%E6%8A%80%261",
         ""},
        {"ai create", [](auto& a) { a.manual_entry_ai_job_create("买方：某公司"); }, "POST",
         "/api/client/manual-entry/ai/jobs/", "", R"({"raw_text":"买方：某公司"})"},
        {"ai detail",
         [](auto& a) { EXPECT_TRUE(a.manual_entry_ai_job_detail("job-1").result.empty()); }, "GET",
         "/api/client/manual-entry/ai/jobs/job-1/", "", ""},
        {"manual task",
         [](auto& a) {
             a.manual_entry_task_create(
                 {"s1", "p1", "买方", "", "", "88.88", {LINE}, "client_ai", "", "job-1"});
         },
         "POST", "/api/client/manual-entry/tasks/create/", "",
         R"({"invoice_subject_id":"s1","default_product_id":"p1","buyer_name":"买方","buyer_tax_id":"",)"
         R"("buyer_email":"","total_amount":"88.88","items":[)" +
             LINE_JSON + R"(],"source":"client_ai","note":"","ai_log_id":"job-1"})"},
        {"subjects", [](auto& a) { a.fetch_subjects(); }, "GET", "/api/client/subjects/", "", ""},
        {"subject save new",
         [](auto& a) {
             a.save_subject({.name = "主体",
                             .tax_id = "91340100MA2N0XXXXA",
                             .province = "安徽",
                             .bank_name = "银行",
                             .bank_account = "6222",
                             .bank_info_preset = true,
                             .contact_name = "李",
                             .contact_phone = "139"});
         },
         "POST", "/api/client/subjects/save/", "",
         R"({"name":"主体","province":"安徽","bank_name":"银行","bank_account":"6222",)"
         R"("tax_id":"91340100MA2N0XXXXA","contact_name":"李","contact_phone":"139","bank_info_preset":true})"},
        {"subject save edit", [](auto& a) { a.save_subject({.id = "s1", .name = "主体"}); }, "POST",
         "/api/client/subjects/save/", "",
         R"({"name":"主体","province":"","bank_name":"","bank_account":"","tax_id":"","contact_name":"",)"
         R"("contact_phone":"","bank_info_preset":false,"public_id":"s1"})"},
        {"subject bank update", [](auto& a) { a.update_subject("s1", "银行", "6222"); }, "POST",
         "/api/client/subjects/s1/update/", "",
         R"({"bank_name":"银行","bank_account":"6222","bank_info_preset":false})"},
        {"subject default", [](auto& a) { a.set_default_subject("s1"); }, "POST",
         "/api/client/subjects/set-default/", "", R"({"subject_id":"s1"})"},
        {"subject delete", [](auto& a) { a.delete_subject("s1"); }, "POST",
         "/api/client/subjects/delete/", "", R"({"subject_id":"s1"})"},
        {"products", [](auto& a) { a.fetch_products(); }, "GET", "/api/client/products/", "", ""},
        {"product save",
         [](auto& a) {
             a.save_product({.id = "p1",
                             .name = "服务",
                             .search_keyword = "服务",
                             .unit = "次",
                             .default_quantity = "1",
                             .default_unit_price = "100",
                             .allow_quantity_edit = true,
                             .allow_price_edit = false,
                             .allow_amount_edit = true});
         },
         "POST", "/api/client/products/save/", "",
         R"({"name":"服务","search_keyword":"服务","spec":"","unit":"次","default_quantity":"1",)"
         R"("default_unit_price":"100","allow_quantity_edit":true,"allow_price_edit":false,)"
         R"("allow_amount_edit":true,"public_id":"p1"})"},
        {"product delete", [](auto& a) { a.delete_product("p1"); }, "POST",
         "/api/client/products/delete/", "", R"({"product_id":"p1"})"},
        {"qrcodes", [](auto& a) { a.fetch_qrcodes(); }, "GET", "/api/client/qrcodes/", "", ""},
        {"qrcode save",
         [](auto& a) {
             a.save_qrcode({.name = "前台",
                            .invoice_subject_id = "s1",
                            .default_product_id = "p1",
                            .allow_buyer_email_blank = true});
         },
         "POST", "/api/client/qrcodes/save/", "",
         R"({"name":"前台","invoice_subject_id":"s1","default_product_id":"p1","allow_buyer_email_blank":true})"},
        {"qrcode delete", [](auto& a) { a.delete_qrcode("q1"); }, "POST",
         "/api/client/qrcodes/delete/", "", R"({"qrcode_id":"q1"})"},
        {"regions", [](auto& a) { EXPECT_TRUE(a.fetch_tax_regions().empty()); }, "GET",
         "/api/client/tax-regions/", "", ""},
        {"email configs", [](auto& a) { a.fetch_email_configs(); }, "GET",
         "/api/client/email-config/", "", ""},
        {"email config save",
         [](auto& a) {
             EXPECT_EQ(
                 a.save_email_config({"qq", "a@qq.com", "smtp.qq.com", "465", true}).smtp_port, "");
         },
         "POST", "/api/client/email-config/", "",
         R"({"provider":"qq","email_address":"a@qq.com","smtp_server":"smtp.qq.com","smtp_port":"465","use_ssl":true})"},
        {"email config save official",
         [](auto& a) {
             a.save_email_config({"official", "", "", "", true});
         },
         "POST", "/api/client/email-config/", "",
         R"({"provider":"official","email_address":"","smtp_server":"","smtp_port":"","use_ssl":true})"},
        {"quota",
         [](auto& a) {
             const OfficialEmailQuota quota = a.official_email_quota();
             EXPECT_FALSE(quota.remaining_count.has_value());
             EXPECT_FALSE(quota.pdf_max_bytes.has_value());
             EXPECT_EQ(quota.pending_delivery_count, 0);
         },
         "GET", "/api/client/official-email/quota/", "", ""},
        {"preflight", [](auto& a) { a.official_email_preflight({"t1"}); }, "POST",
         "/api/client/official-email/preflight/", "", R"({"task_ids":["t1"]})"},
        {"authorize", [upload](auto& a) { a.authorize_official_email_upload(upload); }, "POST",
         "/api/client/official-email/uploads/authorize/", "", upload_json},
        {"complete", [](auto& a) { a.complete_official_email_upload("t1", "k1"); }, "POST",
         "/api/client/official-email/uploads/complete/", "", R"({"task_id":"t1","key":"k1"})"},
        {"resend prepare",
         [](auto& a) { a.prepare_official_email_resend("t1", "c@x.cn", "resend_original"); },
         "POST", "/api/client/official-email/resend/prepare/", "",
         R"({"task_id":"t1","recipient":"c@x.cn","delivery_type":"resend_original"})"},
        {"resend authorize",
         [upload](auto& a) { a.authorize_official_email_resend_upload(upload); }, "POST",
         "/api/client/official-email/resend/uploads/authorize/", "", upload_json},
        {"resend complete",
         [](auto& a) {
             a.complete_official_email_resend_upload("t1", "k1", "c@x.cn", "r1", "resend_changed");
         },
         "POST", "/api/client/official-email/resend/uploads/complete/", "",
         R"({"task_id":"t1","key":"k1","recipient":"c@x.cn","reservation_id":"r1","delivery_type":"resend_changed"})"},
        {"announcements", [](auto& a) { a.fetch_sidebar_announcements(); }, "GET",
         "/api/client/sidebar-announcements/", "", ""},
        {"support",
         [](auto& a) { EXPECT_EQ(a.fetch_support_contact().qq, build::DEFAULT_SUPPORT_QQ); }, "GET",
         "/api/client/support-contact/", "", ""},
    };
}

TEST(EndpointWire, EveryOperationSendsExactlyItsRequest) {
    const test::ServiceSandbox sandbox;
    sandbox.add_fault(
        {{"kind", "raw"}, {"path", "*"}, {"body", "{}"}, {"content_type", "application/json"}});
    const MerchantClientApi api{.base_url = sandbox.http_url() + "//",
                                .device_id = "dev-1",
                                .device_token = "tok-1",
                                .client_version = "0.2.75"};
    int since = 0;
    for (const auto& c : wire_cases()) {
        SCOPED_TRACE(c.name);
        c.call(api);
        const auto log = sandbox.requests(since);
        ASSERT_EQ(log.size(), 1u);
        since += 1;
        const auto& logged = log[0];
        EXPECT_EQ(logged["method"], c.method);
        EXPECT_EQ(logged["path"], c.path);
        EXPECT_EQ(logged["query"], c.query);
        EXPECT_EQ(logged["body"], c.body);
        EXPECT_EQ(test::has_header(logged, "Content-Length"),
                  !c.body.empty() || std::string(c.method) == "POST");
        EXPECT_EQ(test::header_value(logged, "Content-Type"), "application/json");
        EXPECT_EQ(test::header_value(logged, "X-Device-ID"), "dev-1");
        EXPECT_EQ(test::header_value(logged, "X-Device-Token"), "tok-1");
        EXPECT_EQ(test::header_value(logged, "X-Client-Version"), "0.2.75");
    }
}

TEST(EndpointWire, QuotaCountsAndPortReadAsTheServiceSentThem) {
    const test::ServiceSandbox sandbox;
    sandbox.add_fault(
        {{"kind", "raw"},
         {"path", "/api/client/official-email/quota/"},
         {"body", R"({"quota": {"remaining_count": 0, "pending_delivery_count": 2}})"},
         {"content_type", "application/json"}});
    sandbox.add_fault({{"kind", "raw"},
                       {"path", "/api/client/email-config/"},
                       {"body", R"({"configs": [{"smtp_port": 465}, {"smtp_port": ""}],)"
                                R"( "config": {"smtp_port": "587"}})"},
                       {"content_type", "application/json"}});
    const MerchantClientApi api{
        .base_url = sandbox.http_url(), .device_id = "dev-1", .device_token = "tok-1"};
    const OfficialEmailQuota quota = api.official_email_quota();
    EXPECT_EQ(quota.remaining_count, std::optional<std::int64_t>(0));
    EXPECT_EQ(quota.pending_delivery_count, 2);
    EXPECT_FALSE(quota.pdf_max_bytes.has_value());
    const EmailConfigs configs = api.fetch_email_configs();
    ASSERT_EQ(configs.configs.size(), 2u);
    EXPECT_EQ(configs.configs[0].smtp_port, "465");
    EXPECT_EQ(configs.configs[1].smtp_port, "");
    EXPECT_EQ(configs.config.smtp_port, "587");
}

TEST(EndpointWire, ResultUploadSendsDeviceHeadersEvenWhenEmpty) {
    const test::ServiceSandbox sandbox;
    sandbox.add_fault({{"kind", "raw"}, {"path", "*"}, {"body", R"({"ok": true})"}});
    const MerchantClientApi api{.base_url = sandbox.http_url()};
    EXPECT_TRUE(api.fail_executor_task("t1", "r", {}).ok);
    const auto logged = sandbox.single_request();
    EXPECT_TRUE(test::has_header(logged, "X-Device-ID"));
    EXPECT_TRUE(test::has_header(logged, "X-Device-Token"));
    EXPECT_TRUE(test::has_header(logged, "X-Client-Version"));
    EXPECT_EQ(test::header_value(logged, "X-Device-Token"), "");
}

TEST(EndpointWire, ResultUploadHttpErrorNamesStatusNotBody) {
    const test::ServiceSandbox sandbox;
    sandbox.add_fault({{"kind", "html_error"}, {"path", "*"}, {"status", 502}});
    const MerchantClientApi api{.base_url = sandbox.http_url()};
    EXPECT_EQ(testing_support::error_of([&] { api.complete_executor_task("t1", "1", "", "", {}); }),
              "HTTP Error 502: Bad Gateway");
}

TEST(EndpointWire, IdsThatWouldChangeThePathAreRefusedBeforeSending) {
    const test::ServiceSandbox sandbox;
    const MerchantClientApi api{.base_url = sandbox.http_url()};
    const std::string unsafe[] = {"",
                                  "a/b",
                                  "..",
                                  "a?b=1",
                                  "a#b",
                                  "%2e%2e",
                                  "a\\b",
                                  std::string("a\nb"),
                                  std::string("a\0b", 3)};
    for (const auto& id : unsafe) {
        EXPECT_THROW(api.save_task(id, {}), MerchantClientApiError) << id;
        EXPECT_THROW(api.update_subject(id, "", ""), MerchantClientApiError) << id;
        EXPECT_THROW(api.manual_entry_ai_job_detail(id), MerchantClientApiError) << id;
        EXPECT_THROW(api.download_qrcode_png(id), MerchantClientApiError) << id;
        EXPECT_THROW(api.complete_executor_task(id, "1", "", "", {}), MerchantClientApiError) << id;
        EXPECT_THROW(api.fail_executor_task(id, "", {}), MerchantClientApiError) << id;
    }
    EXPECT_TRUE(sandbox.requests().empty());
}

}  // namespace
}  // namespace kestrova::api
