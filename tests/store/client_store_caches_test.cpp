#include <gtest/gtest.h>

#include "core/paths.h"
#include "kestrova/build_config.h"
#include "store/client_store.h"
#include "store/iso_time.h"
#include "store_test_support.h"

namespace kestrova::store {
namespace {

using model::InvoiceSubject;
using model::Product;
using model::QrCode;
using model::SidebarAnnouncement;
using model::SupportContact;
using model::TaxRegion;
using nlohmann::json;
using testing::records;
using testing::StoreFixture;

json subject(const std::string& id, const std::string& name, const std::string& bank_name,
             const std::string& bank_account, json preset) {
    return {{"public_id", id},
            {"id", 17},
            {"name", name},
            {"tax_id", "9134"},
            {"province", "安徽"},
            {"bank_name", bank_name},
            {"bank_account", bank_account},
            {"bank_info_preset", preset},
            {"is_default", false}};
}

TEST(ClientStoreCaches, SubjectRefreshKeepsBankDetailsAndCopiesIntoOpenTasks) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    for (const auto& [task_id, status] : std::vector<std::pair<std::string, std::string>>{
             {"t-pending", "pending"}, {"t-failed", "failed"}, {"t-success", "success"}}) {
        store.upsert_invoice_task(json{
            {"task_id", task_id},
            {"status", status},
            {"invoice_subject", {{"id", "subject-1"}, {"name", "旧名"}, {"bank_account", "111"}}}}
                                      .get<model::InvoiceTask>());
    }
    store.sync_subject_cache(records<InvoiceSubject>(json::array(
        {subject("subject-1", "新名", "招商银行合肥分行", "6222000000000000000", false)})));
    store.sync_subject_cache(
        records<InvoiceSubject>(json::array({subject("subject-1", "新名", "", "", true)})));
    const auto subjects = store.list_cached_subjects();
    ASSERT_EQ(subjects.size(), 1U);
    EXPECT_EQ(subjects[0].id, "subject-1");
    EXPECT_EQ(subjects[0].bank_name, "招商银行合肥分行");
    EXPECT_EQ(subjects[0].bank_account, "6222000000000000000");
    EXPECT_TRUE(subjects[0].bank_info_preset);

    EXPECT_EQ(store.get_task("t-pending")->invoice_subject_name, "新名");
    EXPECT_EQ(store.get_task("t-failed")->invoice_subject_name, "新名");
    EXPECT_EQ(store.get_task("t-failed")->invoice_subject_bank_account, "6222000000000000000");
    EXPECT_EQ(store.get_task("t-success")->invoice_subject_name, "旧名");
    EXPECT_EQ(store.get_task("t-success")->invoice_subject_bank_account, "111");
}

TEST(ClientStoreCaches, RefreshCopiesAPendingBankChangeIntoOpenTasks) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_invoice_task(
        json{{"task_id", "t-1"},
             {"status", "pending"},
             {"invoice_subject", {{"id", "s-1"}, {"name", "甲"}, {"bank_account", "1"}}}}
            .get<model::InvoiceTask>());
    store.sync_subject_cache(
        records<InvoiceSubject>(json::array({subject("s-1", "甲", "银行甲", "1", false)})));
    store.update_subject_cache("s-1", "新银行", "2", false);
    store.sync_subject_cache(
        records<InvoiceSubject>(json::array({subject("s-1", "甲改", "银行甲", "1", true)})));
    const auto task = store.get_task("t-1");
    EXPECT_EQ(task->invoice_subject_name, "甲改");
    EXPECT_EQ(task->invoice_subject_bank_name, "新银行");
    EXPECT_EQ(task->invoice_subject_bank_account, "2");
    EXPECT_FALSE(task->invoice_subject_bank_info_preset);
}

TEST(ClientStoreCaches, SubjectWithoutPublicIdFailsTheWholeRefresh) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    json bad = subject("", "无编号", "", "", false);
    EXPECT_THROW(store.sync_subject_cache(records<InvoiceSubject>(
                     json::array({subject("s-ok", "好", "", "", false), bad}))),
                 StoreError);
    EXPECT_TRUE(store.list_cached_subjects().empty());
}

TEST(ClientStoreCaches, LocalBankChangesWaitForUploadAndSurviveRefreshes) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.sync_subject_cache(records<InvoiceSubject>(json::array(
        {subject("s-1", "甲", "银行甲", "1", false), subject("s-2", "乙", "", "", false)})));
    store.update_subject_cache("s-1", "新银行", "", true);
    store.sync_subject_cache(
        records<InvoiceSubject>(json::array({subject("s-1", "甲", "", "", false)})));
    // The service's older bank details do not replace the change that waits for upload.
    store.sync_subject_cache(
        records<InvoiceSubject>(json::array({subject("s-1", "甲", "银行甲", "1", false)})));
    const auto pending = store.get_pending_subject_updates();
    ASSERT_EQ(pending.size(), 1U);
    EXPECT_EQ(pending[0], (PendingSubjectUpdate{"s-1", "新银行", "1", true}));
    store.mark_subject_synced("s-1");
    EXPECT_TRUE(store.get_pending_subject_updates().empty());
    // Once uploaded, the service's copy counts again.
    store.sync_subject_cache(
        records<InvoiceSubject>(json::array({subject("s-1", "甲", "银行丙", "3", false)})));
    EXPECT_EQ(store.get_subject_by_name("甲")->bank_name, "银行丙");
    store.update_subject_cache("s-1", "新银行", "9", true);

    store.save_default_subject("s-2");
    EXPECT_EQ(store.get_setting("default_subject_id"), "s-2");
    const auto subjects = store.list_cached_subjects();
    ASSERT_EQ(subjects.size(), 2U);
    EXPECT_EQ(subjects[0].id, "s-2");
    EXPECT_TRUE(subjects[0].is_default);
    EXPECT_FALSE(subjects[1].is_default);
    const auto by_name = store.get_subject_by_name("甲");
    ASSERT_TRUE(by_name.has_value());
    EXPECT_EQ(by_name->bank_name, "新银行");
    EXPECT_EQ(by_name->bank_account, "9");
    EXPECT_EQ(by_name->synced_at, "");
    EXPECT_FALSE(store.get_subject_by_name("丙").has_value());
}

TEST(ClientStoreCaches, DeletingASubjectTakesItsQrCodesAndDefault) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.sync_subject_cache(records<InvoiceSubject>(json::array(
        {subject("subject-1", "一", "", "", false), subject("subject-2", "二", "", "", false)})));
    store.sync_qrcode_cache(records<QrCode>(
        json::array({{{"public_id", "qr-1"}, {"name", "码1"}, {"invoice_subject_id", "subject-1"}},
                     {{"id", "qr-2"}, {"name", "码2"}, {"invoice_subject_id", "subject-2"}}})));
    store.save_default_subject("subject-1");
    store.delete_cached_subject("subject-1");
    const auto subjects = store.list_cached_subjects();
    ASSERT_EQ(subjects.size(), 1U);
    EXPECT_EQ(subjects[0].id, "subject-2");
    const auto qrcodes = store.list_cached_qrcodes();
    ASSERT_EQ(qrcodes.size(), 1U);
    EXPECT_EQ(qrcodes[0].id, "qr-2");
    EXPECT_EQ(store.get_setting("default_subject_id", "none"), "none");
}

TEST(ClientStoreCaches, ProductAndQrCodeFlagsAndDefaults) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.sync_product_cache(records<Product>(
        json::array({{{"public_id", "p-1"}, {"name", "服务费"}, {"allow_price_edit", false}},
                     {{"id", "p-2"},
                      {"name", "咨询"},
                      {"unit", ""},
                      {"default_quantity", nullptr},
                      {"allow_quantity_edit", true},
                      {"allow_amount_edit", nullptr}},
                     "not an object",
                     {{"name", "无编号"}}})));
    const auto products = store.list_cached_products();
    ASSERT_EQ(products.size(), 2U);
    const Product& fee = products[1].id == "p-1" ? products[1] : products[0];
    const Product& advice = products[1].id == "p-1" ? products[0] : products[1];
    EXPECT_FALSE(fee.allow_price_edit);
    EXPECT_TRUE(fee.allow_amount_edit);
    EXPECT_FALSE(fee.allow_quantity_edit);
    EXPECT_EQ(advice.unit, "项");
    EXPECT_EQ(advice.default_quantity, "1");
    EXPECT_EQ(advice.default_unit_price, "0");
    EXPECT_TRUE(advice.allow_quantity_edit);
    EXPECT_FALSE(advice.allow_amount_edit);
    store.delete_cached_product("p-1");
    EXPECT_EQ(store.list_cached_products().size(), 1U);

    store.sync_qrcode_cache(records<QrCode>(json::array({{{"public_id", "qr"},
                                                          {"name", "门店"},
                                                          {"scan_url", "https://s.example/q"},
                                                          {"default_product_id", "p-2"},
                                                          {"default_product_name", "咨询"},
                                                          {"allow_buyer_email_blank", true}}})));
    const auto qrcodes = store.list_cached_qrcodes();
    ASSERT_EQ(qrcodes.size(), 1U);
    EXPECT_EQ(qrcodes[0].scan_url, "https://s.example/q");
    EXPECT_EQ(qrcodes[0].default_product_id, "p-2");
    EXPECT_EQ(qrcodes[0].default_product_name, "咨询");
    EXPECT_TRUE(qrcodes[0].allow_buyer_email_blank);
}

TEST(ClientStoreCaches, OlderCacheTablesGainTheirColumnsOnFirstUse) {
    test::TempDir temp;
    const auto db_path = temp / "client.db";
    {
        SQLite::Database db(core::path_to_utf8(db_path),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(test::read_file(test::source_root() / "tests" / "store" / "fixtures" /
                                "older_release.sql"));
    }
    const ClientStore store(db_path);
    const auto subjects = store.list_cached_subjects();
    ASSERT_EQ(subjects.size(), 1U);
    EXPECT_EQ(subjects[0].name, "旧主体");
    EXPECT_FALSE(subjects[0].is_default);
    EXPECT_EQ(subjects[0].contact_name, "");
    const auto qrcodes = store.list_cached_qrcodes();
    ASSERT_EQ(qrcodes.size(), 1U);
    EXPECT_FALSE(qrcodes[0].allow_buyer_email_blank);
    EXPECT_EQ(qrcodes[0].default_product_id, "");
}

TEST(ClientStoreCaches, TaxRegionsSkipIncompleteEntriesAndPersist) {
    StoreFixture fixture;
    fixture.store().sync_tax_regions(records<TaxRegion>(
        json::array({{{"province", " Anhui "}, {"tax_url", "https://etax.anhui.example/"}},
                     {{"province", ""}, {"tax_url", "https://x.example/"}},
                     {{"province", "Hubei"}, {"tax_url", nullptr}},
                     "junk"})));
    const ClientStore reopened(fixture.db_path());
    const auto regions = reopened.list_cached_tax_regions();
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].province, "Anhui");
    EXPECT_EQ(reopened.get_cached_tax_url(" Anhui"), "https://etax.anhui.example/");
    EXPECT_EQ(reopened.get_cached_tax_url("Hubei"), "");
    EXPECT_EQ(reopened.get_cached_tax_url(""), "");
}

TEST(ClientStoreCaches, TaxRegionAddressThatIsNoWebAddressNeverReachesTheCache) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.sync_tax_regions(records<TaxRegion>(
        json::array({{{"province", "Anhui"}, {"tax_url", "https://etax.anhui.example/"}}})));
    store.sync_tax_regions(records<TaxRegion>(
        json::array({{{"province", "Anhui"}, {"tax_url", "--renderer-cmd-prefix=/tmp/run-me"}},
                     {{"province", "Hubei"}, {"tax_url", "http://etax.hubei.example/"}},
                     {{"province", "Hunan"}, {"tax_url", "file:///etc/passwd"}},
                     {{"province", "Jiangsu"}, {"tax_url", "https://etax.jiangsu.example/"}}})));
    // The refused entry leaves the province's earlier address as it was.
    EXPECT_EQ(store.get_cached_tax_url("Anhui"), "https://etax.anhui.example/");
    EXPECT_EQ(store.get_cached_tax_url("Hubei"), "");
    EXPECT_EQ(store.get_cached_tax_url("Hunan"), "");
    EXPECT_EQ(store.get_cached_tax_url("Jiangsu"), "https://etax.jiangsu.example/");
}

TEST(ClientStoreCaches, AnnouncementsAreReplacedWholeAndExpiredOnesHidden) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.sync_sidebar_announcements(records<SidebarAnnouncement>(
        json::array({{{"id", "ann-1"}, {"title", "一"}, {"url", "https://a/1"}},
                     {{"id", "ann-2"}, {"title", "二"}, {"url", "https://a/2"}}})));
    store.sync_sidebar_announcements(records<SidebarAnnouncement>(
        json::array({{{"public_id", "ann-2"}, {"title", "新二"}, {"url", "https://a/new"}}})));
    auto listed = store.list_sidebar_announcements();
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].id, "ann-2");
    EXPECT_EQ(listed[0].title, "新二");
    EXPECT_EQ(listed[0].url, "https://a/new");

    store.sync_sidebar_announcements(records<SidebarAnnouncement>(json::array({
        {{"id", "expired"},
         {"title", "过期"},
         {"url", "u"},
         {"active_until", "2000-01-01T00:00:00"}},
        {{"id", "odd-expiry"}, {"title", "怪"}, {"url", "u"}, {"active_until", "next week"}},
        {{"id", "pinned-2"},
         {"title", "置顶2"},
         {"url", "u"},
         {"is_pinned", true},
         {"pin_order", 2}},
        {{"id", "pinned-1"},
         {"title", "置顶1"},
         {"url", "u"},
         {"is_pinned", 1},
         {"pin_order", "1"}},
        {{"id", "future"},
         {"title", "未来"},
         {"url", "u"},
         {"active_until", "2999-01-01T00:00:00+08:00"},
         {"published_at", "2026-01-01"}},
        {{"id", "no-title"}, {"url", "u"}},
    })));
    listed = store.list_sidebar_announcements();
    std::vector<std::string> ids;
    for (const auto& a : listed) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"pinned-1", "pinned-2", "future", "odd-expiry"}));
    EXPECT_TRUE(listed[0].is_pinned);

    store.sync_sidebar_announcements(records<SidebarAnnouncement>(json::array()));
    EXPECT_TRUE(store.list_sidebar_announcements().empty());
}

TEST(ClientStoreCaches, SupportContactDefaultsAndAlternativeNames) {
    StoreFixture fixture;
    const SupportContact fresh = fixture.store().get_support_contact();
    EXPECT_EQ(fresh.qq, build::DEFAULT_SUPPORT_QQ);
    EXPECT_EQ(fresh.wechat, build::DEFAULT_SUPPORT_WECHAT);
    EXPECT_EQ(fresh.wechat_qr_url, build::DEFAULT_SUPPORT_WECHAT_QR_URL);
    EXPECT_EQ(fresh.config_version, "1");
    EXPECT_EQ(fresh.note, "");
    EXPECT_EQ(fresh.updated_at, "");

    fixture.store().save_support_contact(SupportContact{.qq = " 12345 ",
                                                        .wechat = "wx-help",
                                                        .wechat_qr_url = "https://q/img.png",
                                                        .config_version = "4",
                                                        .note = " 工作日 ",
                                                        .updated_at = "2026-07-01"});
    const ClientStore reopened(fixture.db_path());
    const SupportContact saved = reopened.get_support_contact();
    EXPECT_EQ(saved, (SupportContact{"12345", "wx-help", "https://q/img.png", "4", "工作日",
                                     "2026-07-01"}));
    EXPECT_FALSE(reopened.get_setting("support_synced_at").empty());
}

TEST(IsoTime, ParsesTheServiceFormsAndRefusesOthers) {
    using namespace std::chrono;
    const IsoTime base = sys_days{year{2026} / 7 / 15} + hours{3} + minutes{4} + seconds{5};
    const struct {
        const char* text;
        IsoTime expected;
    } good[] = {
        {"2026-07-15T03:04:05+00:00", base},
        {"2026-07-15T03:04:05Z", base},
        {"2026-07-15T03:04:05", base},
        {"2026-07-15 11:04:05+08:00", base},
        {"2026-07-15T11:04:05+0800", base},
        {"2026-07-15T03:04:05.5+00:00", base + milliseconds{500}},
        {"2026-07-15T03:04", base - seconds{5}},
        {"2026-07-15", sys_days{year{2026} / 7 / 15}},
        {"2999-01-01T00:00:00+08:00", sys_days{year{2998} / 12 / 31} + hours{16}},
    };
    for (const auto& c : good) {
        const auto parsed = parse_iso_time(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
    for (const char* bad : {"", "next week", "2026-13-01", "2026-02-30", "2026-07-15T25:00",
                            "2026-07-15T03:04:05+8", "2026-07-15T03:04:05 junk", "20260715"}) {
        EXPECT_FALSE(parse_iso_time(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace kestrova::store
