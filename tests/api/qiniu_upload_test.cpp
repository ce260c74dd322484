#include "api/qiniu_upload.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "api/merchant_client_api.h"
#include "api_error_capture.h"
#include "core/text.h"
#include "support/child_process.h"
#include "support/service_sandbox.h"
#include "support/temp_dir.h"

namespace kestrova::api {
namespace {

TEST(QiniuFormBody, FieldsInOrderWithCrLfAndTheClosingLine) {
    const std::string body =
        qiniu_form_body("----KestrovaB", "T", "K", "invoice.pdf", std::string("%PDF\0x", 6));
    const std::string expected =
        std::string("------KestrovaB\r\n") +
        "Content-Disposition: form-data; name=\"token\"\r\n\r\nT\r\n"
        "------KestrovaB\r\n"
        "Content-Disposition: form-data; name=\"key\"\r\n\r\nK\r\n"
        "------KestrovaB\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"invoice.pdf\"\r\n"
        "Content-Type: application/pdf\r\n\r\n" +
        std::string("%PDF\0x", 6) + "\r\n------KestrovaB--\r\n";
    EXPECT_EQ(body, expected);
}

TEST(QiniuFormBody, EveryUploadHasItsOwnBoundary) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string boundary = new_form_boundary();
        EXPECT_EQ(boundary.size(), 44u);
        EXPECT_TRUE(boundary.starts_with("----Kestrova"));
        EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef", 12), std::string::npos)
            << boundary;
        seen.insert(boundary);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(QiniuFormBody, ContentTypeFromTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.pdf", "application/pdf"},
        {"A.PDF", "application/pdf"},
        {"qr.png", "image/png"},
        {"photo.JPG", "image/jpeg"},
        {"noextension", "application/pdf"},
        {"x.unknownext", "application/pdf"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(content_type_for_file_name(name), type) << name;
}

class QiniuUploadTest : public ::testing::Test {
  protected:
    std::filesystem::path make_pdf(const std::string& name, const std::string& content) const {
        const auto path = dir / name;
        test::write_file(path, content);
        return path;
    }

    // Logs the client in as the seeded account "shop".
    void log_in() {
        api.base_url = sandbox.http_url();
        const LoginResult login = api.login({"shop", "secret1", "PC", "uid", "0.2.75"});
        api.device_id = login.device_id;
        api.device_token = login.device_token;
    }

    static std::string sha256_hex(const std::filesystem::path& path) {
        return test::run_process({"sha256sum", path.string()}).output.substr(0, 64);
    }

    MerchantClientApi api{
        .device_id = "dev", .device_token = "tok", .client_version = "0.2.75", .timeout = 5};
    test::ServiceSandbox sandbox;
    test::TempDir dir;
};

TEST_F(QiniuUploadTest, TheOfficialMailUploadIsAcceptedByTheStorageParser) {
    sandbox.control("POST", "seed",
                    {{"username", "shop"},
                     {"password", "secret1"},
                     {"subjects", {{{"name", "主体"}, {"tax_id", "91340100MA2N0XXXXA"}}}}});
    log_in();
    const auto task =
        sandbox.control("POST", "console_task",
                        {{"username", "shop"},
                         {"buyer_name", "买方"},
                         {"total_amount", "1"},
                         {"items", {{{"product_name", "服务"}, {"amount", "1"}}}}})["task"];
    const std::string task_id = task["task_id"];
    std::string content = "%PDF-1.4\r\n";
    content += std::string("\0\xff\r\n--not-a-boundary\r\n", 22);
    content += std::string(3000, 'x');
    const auto pdf = make_pdf("发票 01.pdf", content);

    const OfficialEmailReservation reservation = api.official_email_preflight({task_id});
    EXPECT_EQ(reservation.reserved_count, 1);
    const UploadAuthorization upload = api.authorize_official_email_upload(
        {task_id, "发票 01.pdf", static_cast<std::int64_t>(content.size()), sha256_hex(pdf),
         reservation.reservation_id});
    const int since = static_cast<int>(sandbox.requests().size());
    const nlohmann::json reply =
        api.upload_file_to_qiniu(upload.upload_url, upload.upload_token, upload.key, pdf);
    EXPECT_EQ(reply.value("key", ""), upload.key);

    const auto logged = sandbox.requests(since).at(0);
    EXPECT_TRUE(test::header_value(logged, "Content-Type")
                    .starts_with("multipart/form-data; boundary=----Kestrova"));
    for (const char* absent : {"X-Device-ID", "X-Device-Token", "X-Client-Version"}) {
        EXPECT_FALSE(test::has_header(logged, absent)) << absent;
    }
    const auto stored = sandbox.control("GET", "objects")["objects"][upload.key];
    EXPECT_EQ(stored["file_name"], "发票 01.pdf");
    EXPECT_EQ(stored["content_type"], "application/pdf");
    EXPECT_EQ(stored["size"], content.size());

    const model::OfficialEmailQuota quota = api.complete_official_email_upload(task_id, upload.key);
    EXPECT_EQ(quota.pending_delivery_count, 1);
}

TEST_F(QiniuUploadTest, AResendOfAChangedPdfUploadsItAgain) {
    sandbox.control("POST", "seed", {{"username", "shop"}, {"password", "secret1"}});
    log_in();
    const std::string task_id = sandbox.control(
        "POST", "console_task",
        {{"username", "shop"},
         {"buyer_name", "买方"},
         {"total_amount", "1"},
         {"items", {{{"product_name", "服务"}, {"amount", "1"}}}}})["task"]["task_id"];
    EXPECT_TRUE(api.complete_executor_task(task_id, "2634", "/p/a.pdf", "a.pdf", {}).ok);
    const auto pdf = make_pdf("a.pdf", "%PDF-changed");

    const ResendPreparation prepared =
        api.prepare_official_email_resend(task_id, "new@example.cn", "resend_changed");
    ASSERT_EQ(prepared.status, "upload_required");
    const UploadAuthorization upload = api.authorize_official_email_resend_upload(
        {task_id, "a.pdf", 12, sha256_hex(pdf), prepared.reservation_id});
    api.upload_file_to_qiniu(upload.upload_url, upload.upload_token, upload.key, pdf);
    const auto quota = api.complete_official_email_resend_upload(
        task_id, upload.key, "new@example.cn", prepared.reservation_id, "resend_changed");
    ASSERT_TRUE(quota && prepared.quota);
    EXPECT_EQ(quota->pending_delivery_count, 1);
    EXPECT_EQ(quota->remaining_count, prepared.quota->remaining_count);

    // The service now holds a PDF of the task: resending the original needs no upload.
    EXPECT_EQ(
        api.prepare_official_email_resend(task_id, "new@example.cn", "resend_original").status,
        "queued");
}

TEST_F(QiniuUploadTest, RepliesAndFailures) {
    const auto pdf = make_pdf("invoice.pdf", "%PDF");
    const std::string url = sandbox.http_url() + "/qiniu/upload/";

    sandbox.add_fault({{"kind", "raw"}, {"path", "/qiniu/upload/"}, {"body", ""}, {"times", 1}});
    EXPECT_EQ(api.upload_file_to_qiniu(url, "T", "K", pdf), nlohmann::json::object());

    sandbox.add_fault(
        {{"kind", "raw"}, {"path", "/qiniu/upload/"}, {"body", R"({"hash":"h"})"}, {"times", 1}});
    EXPECT_EQ(api.upload_file_to_qiniu(url, "T", "K", pdf), nlohmann::json({{"hash", "h"}}));

    // Without an authorisation the storage refuses the token with 401.
    EXPECT_EQ(testing_support::error_of([&] { api.upload_file_to_qiniu(url, "T", "K", pdf); }),
              R"(七牛上传失败 HTTP 401: {"message": "bad token", "error": "bad token"})");

    sandbox.add_fault({{"kind", "close"}, {"path", "/qiniu/upload/"}});
    const std::string closed =
        testing_support::error_of([&] { api.upload_file_to_qiniu(url, "T", "K", pdf); });
    EXPECT_TRUE(closed.starts_with("七牛上传网络失败: ")) << closed;
}

TEST_F(QiniuUploadTest, AFileThatCannotBeReadRaisesTheFileSystemError) {
    EXPECT_THROW(api.upload_file_to_qiniu(sandbox.http_url() + "/qiniu/upload/", "T", "K",
                                          dir / "missing.pdf"),
                 std::filesystem::filesystem_error);
    EXPECT_TRUE(sandbox.requests().empty());
}

}  // namespace
}  // namespace kestrova::api
