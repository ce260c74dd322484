// The settings section's rules without a display: tables, payloads, the e-mail provider presets
// and the mailbox check.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text.h"
#include "ui/logic/account_forms.h"
#include "ui/logic/catalog_settings.h"
#include "ui/logic/email_settings.h"
#include "ui/logic/settings_pages.h"
#include "ui/logic/shown_text.h"
#include "ui/logic/subject_settings.h"
#include "ui/validation_text.h"

namespace kestrova::ui {
namespace {

using testing::validation_text;

model::InvoiceSubject stored_subject() {
    model::InvoiceSubject subject;
    subject.id = "subject-1";
    subject.name = "合肥启明信息技术有限公司";
    subject.province = "安徽省";
    subject.bank_name = "招商银行合肥分行";
    subject.bank_account = "6222000000000000000";
    return subject;
}

TEST(SettingsPagesTest, NavigationStartsWithBasicAndEndsWithProfile) {
    std::vector<std::string> keys;
    std::vector<std::string> labels;
    for (const SettingsPage& page : settings_nav_items) {
        keys.emplace_back(page.key);
        labels.emplace_back(page.label);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"basic", "products", "qrcodes", "sync", "profile"}));
    EXPECT_EQ(labels.front(), "基础设置");
    EXPECT_EQ(labels.back(), "资料/密码");
    EXPECT_EQ(std::string(DEFAULT_SETTINGS_PAGE), "basic");
}

TEST(SettingsPagesTest, OnlyTheExactWordConfirmsADelete) {
    EXPECT_TRUE(delete_confirmed("确认"));
    for (const char* other : {"", "确定", " 确认", "确认 ", "确认。", "yes"}) {
        EXPECT_FALSE(delete_confirmed(other)) << other;
    }
}

TEST(SubjectSettingsTest, TableHeightFollowsTheSubjectCountWithinTwoAndSix) {
    const std::map<std::size_t, int> cases = {{0, 2}, {1, 2}, {2, 2}, {4, 4}, {6, 6}, {10, 6}};
    for (const auto& [count, rows] : cases) {
        EXPECT_EQ(subject_table_visible_rows(count), rows) << count;
    }
}

TEST(SubjectSettingsTest, RowsMarkTheDefaultByFlagOrSetting) {
    model::InvoiceSubject subject = stored_subject();
    subject.bank_info_preset = true;
    EXPECT_EQ(subject_table_row(subject, ""),
              (std::vector<std::string>{"否", subject.name, "", "安徽省", "是", "招商银行合肥分行",
                                        "6222000000000000000", "", ""}));
    EXPECT_EQ(subject_table_row(subject, "subject-1").front(), "是");
    subject.is_default = true;
    EXPECT_EQ(subject_table_row(subject, "other").front(), "是");
    EXPECT_EQ(subject_radio_label(subject), "合肥启明信息技术有限公司（安徽省）");
}

TEST(SubjectSettingsTest, ProvincesAreSortedAndLaterFetchesWin) {
    RegionMap regions;
    merge_regions(regions, {{"浙江省", "https://old.zj.example", ""},
                            {"安徽省", " https://etax.ah.example ", ""},
                            {"", "https://nowhere.example", ""},
                            {"江苏省", "", ""}});
    merge_regions(regions, {{"浙江省", "https://etax.zj.example", ""}});
    EXPECT_EQ(province_choices(regions), (std::vector<std::string>{"安徽省", "浙江省"}));
    EXPECT_EQ(region_tax_url(regions, "安徽省"), "https://etax.ah.example");
    EXPECT_EQ(region_tax_url(regions, "浙江省"), "https://etax.zj.example");
    EXPECT_EQ(region_tax_url(regions, "江苏省"), "");
}

struct SubjectPayloadCase {
    const char* name;
    SubjectForm form;
    bool editing_stored;
    const char* refusal;  // empty: accepted
    const char* bank_name;
    const char* bank_account;
};

TEST(SubjectSettingsTest, PayloadRules) {
    const SubjectPayloadCase cases[] = {
        {"preset without bank",
         {"客户端主体", "安徽省", "", "", "", "", "", true},
         false,
         "",
         "",
         ""},
        {"no preset, no bank",
         {"客户端主体", "安徽省", "", "", "", "", "", false},
         false,
         "开户银行不能为空",
         "",
         ""},
        {"no preset, no account",
         {"客户端主体", "安徽省", "工商银行", " ", "", "", "", false},
         false,
         "银行账号不能为空",
         "",
         ""},
        {"no name", {"  ", "安徽省", "", "", "", "", "", true}, false, "主体名称不能为空", "", ""},
        // The name is checked before the province, the province before the bank.
        {"nothing", {"", "", "", "", "", "", "", false}, false, "主体名称不能为空", "", ""},
        {"no province",
         {"客户端主体", "", "", "", "", "", "", false},
         false,
         "省份不能为空",
         "",
         ""},
        {"preset keeps stored bank",
         {"合肥启明信息技术有限公司", "安徽省", "", "", "", "", "", true},
         true,
         "",
         "招商银行合肥分行",
         "6222000000000000000"},
        {"typed bank wins over stored",
         {"合肥启明信息技术有限公司", "安徽省", " 工商银行 ", "", "", "", "", true},
         true,
         "",
         "工商银行",
         "6222000000000000000"},
        {"no preset, stored bank not used",
         {"合肥启明信息技术有限公司", "安徽省", "", "", "", "", "", false},
         true,
         "开户银行不能为空",
         "",
         ""},
    };
    for (const auto& c : cases) {
        const std::optional<model::InvoiceSubject> existing =
            c.editing_stored ? std::optional(stored_subject()) : std::nullopt;
        if (*c.refusal != '\0') {
            EXPECT_EQ(validation_text([&] { build_subject_payload(c.form, existing); }), c.refusal)
                << c.name;
            continue;
        }
        const model::InvoiceSubject payload = build_subject_payload(c.form, existing);
        EXPECT_EQ(payload.id, c.editing_stored ? "subject-1" : "") << c.name;
        EXPECT_EQ(payload.bank_name, c.bank_name) << c.name;
        EXPECT_EQ(payload.bank_account, c.bank_account) << c.name;
        EXPECT_EQ(payload.bank_info_preset, c.form.bank_info_preset) << c.name;
    }
}

TEST(SubjectSettingsTest, PayloadTrimsEveryText) {
    const SubjectForm form{" 客户端主体 ",         "\t安徽省", " 工商银行",       "6222 ",
                           " 91340100MA2QM0002Y ", " 王经理 ", " 0551-65550000 ", false};
    const model::InvoiceSubject payload = build_subject_payload(form, std::nullopt);
    EXPECT_EQ(payload.name, "客户端主体");
    EXPECT_EQ(payload.province, "安徽省");
    EXPECT_EQ(payload.bank_name, "工商银行");
    EXPECT_EQ(payload.bank_account, "6222");
    EXPECT_EQ(payload.tax_id, "91340100MA2QM0002Y");
    EXPECT_EQ(payload.contact_name, "王经理");
    EXPECT_EQ(payload.contact_phone, "0551-65550000");
    EXPECT_EQ(subject_delete_prompt("甲"),
              "删除「甲」后，该主体对应的二维码也会同步删除。\n请输入“确认”后继续：");
}

TEST(AccountProfileTest, PhoneOrEmailIsRequiredAndNormalised) {
    EXPECT_EQ(validation_text([] { normalize_contact_details("", " "); }),
              "手机号和邮箱至少填写一个，用于账号审核和密码找回。");
    EXPECT_EQ(normalize_contact_details("138-0000-0000", "").phone, "13800000000");
    EXPECT_EQ(validation_text([] { normalize_contact_details("12800000000", ""); }),
              "请输入正确的手机号。");
    EXPECT_EQ(validation_text([] { normalize_contact_details("", "shop at example.cn"); }),
              "请输入正确的邮箱。");
    EXPECT_EQ(normalize_contact_details("", " Shop@Example.CN ").email, "shop@example.cn");
}

// Profiles as a store would keep them, by provider.
class Profiles {
  public:
    void save(model::EmailConfig config) { saved_[config.email_provider] = std::move(config); }
    EmailProfileLoader loader() {
        return [this](const std::string& provider) {
            const auto found = saved_.find(provider);
            if (found != saved_.end()) return found->second;
            model::EmailConfig empty;
            empty.email_provider = provider;
            return empty;
        };
    }

  private:
    std::map<std::string, model::EmailConfig> saved_;
};

TEST(EmailSettingsTest, ProviderChoicesInOrder) {
    EXPECT_EQ(email_provider_choices(),
              (std::vector<std::string>{"官方邮件代发", "126", "163", "qq", "自定义"}));
    EXPECT_EQ(email_provider_display("official"), "官方邮件代发");
    EXPECT_EQ(email_provider_display(""), "官方邮件代发");
    EXPECT_EQ(email_provider_display("163"), "163");
    EXPECT_EQ(email_provider_display("future-provider"), "future-provider");
}

TEST(EmailSettingsTest, ChoosingAProviderShowsItsOwnProfile) {
    Profiles profiles;
    profiles.save({"163", "shop@163.com", "code-163", "smtp.old.example", "25", "0"});
    profiles.save({"qq", "shop@qq.com", "code-qq", "", "", "1"});
    profiles.save({"自定义", "shop@corp.example", "code-own", "mail.corp.example", "2525", "1"});
    profiles.save(
        {"future-provider", "a@future.example", "code-f", "smtp.future.example", "587", "0"});
    struct Case {
        const char* choice;
        EmailFormFields shown;
    };
    const Case cases[] = {
        {"官方邮件代发", {"", "", "", "", false}},
        {"official", {"", "", "", "", false}},
        // A public mailbox's server and port are the presets', whatever the profile kept.
        {"163", {"smtp.163.com", "465", "shop@163.com", "code-163", true}},
        {"qq", {"smtp.qq.com", "465", "shop@qq.com", "code-qq", true}},
        {"126", {"smtp.126.com", "465", "", "", true}},
        {"自定义", {"mail.corp.example", "2525", "shop@corp.example", "code-own", true}},
        {"future-provider", {"smtp.future.example", "587", "a@future.example", "code-f", true}},
    };
    for (const auto& c : cases) {
        const EmailFormFields shown = email_fields_for_choice(c.choice, profiles.loader());
        EXPECT_EQ(shown.smtp_server, c.shown.smtp_server) << c.choice;
        EXPECT_EQ(shown.smtp_port, c.shown.smtp_port) << c.choice;
        EXPECT_EQ(shown.email_address, c.shown.email_address) << c.choice;
        EXPECT_EQ(shown.email_password, c.shown.email_password) << c.choice;
        EXPECT_EQ(shown.enabled, c.shown.enabled) << c.choice;
    }
}

TEST(EmailSettingsTest, CustomWithoutSavedProfileIsEmpty) {
    Profiles profiles;
    const EmailFormFields shown = email_fields_for_choice("自定义", profiles.loader());
    EXPECT_TRUE(shown.enabled);
    EXPECT_EQ(shown.smtp_server, "");
    EXPECT_EQ(shown.smtp_port, "");
    EXPECT_EQ(shown.email_address, "");
}

TEST(EmailSettingsTest, FormBecomesTheConfigurationToSave) {
    const EmailFormFields typed{" smtp.163.com ", " 465 ", " shop@163.com ", " code with blanks ",
                                true};
    const model::EmailConfig own = email_config_from_form(" 163 ", typed);
    EXPECT_EQ(own, (model::EmailConfig{"163", "shop@163.com", " code with blanks ", "smtp.163.com",
                                       "465", "1"}));
    // The official mailbox keeps nothing of the fields.
    const model::EmailConfig official = email_config_from_form("官方邮件代发", typed);
    EXPECT_EQ(official, (model::EmailConfig{"official", "", "", "", "", "1"}));
    EXPECT_TRUE(official.is_official());
}

TEST(EmailSettingsTest, MailboxCheckTexts) {
    model::OfficialEmailQuota quota;
    EXPECT_EQ(official_mailbox_check(quota).message, "官方邮件代发可用，剩余 0 封。");
    quota.remaining_count = 37;
    const MailboxCheckOutcome official = official_mailbox_check(quota);
    EXPECT_EQ(official.title, "官方邮件代发");
    EXPECT_EQ(official.message, "官方邮件代发可用，剩余 37 封。");

    model::EmailConfig config{"自定义", "shop@corp.example", "code", "mail.corp.example", "abc",
                              "1"};
    int sends = 0;
    std::string recipient_sent;
    mail::SmtpParameters parameters_sent;
    const TestMailSender send = [&](const std::string& recipient,
                                    const mail::SmtpParameters& parameters) {
        ++sends;
        recipient_sent = recipient;
        parameters_sent = parameters;
        return mail::SendResult{true, "测试邮件已发送到 " + recipient};
    };
    const MailboxCheckOutcome bad_port = own_mailbox_check(config, "buyer@example.net", send);
    EXPECT_FALSE(bad_port.passed);
    EXPECT_EQ(bad_port.title, "检测失败");
    EXPECT_EQ(bad_port.message, "检测异常: SMTP 端口无效: abc");
    EXPECT_EQ(sends, 0);

    config.email_smtp_port = "2525";
    const MailboxCheckOutcome sent = own_mailbox_check(config, "  buyer@example.net ", send);
    EXPECT_TRUE(sent.passed);
    EXPECT_EQ(sent.title, "检测成功");
    EXPECT_EQ(recipient_sent, "buyer@example.net");
    EXPECT_EQ(parameters_sent.port, 2525);
    EXPECT_EQ(parameters_sent.sender, "shop@corp.example");
    EXPECT_TRUE(parameters_sent.use_ssl);

    const MailboxCheckOutcome refused =
        own_mailbox_check(config, "buyer@example.net", [](auto&&...) {
            return mail::SendResult{false, "邮箱认证失败，请检查邮箱和授权码"};
        });
    EXPECT_FALSE(refused.passed);
    EXPECT_EQ(refused.title, "检测失败");
    EXPECT_EQ(refused.message, "邮箱认证失败，请检查邮箱和授权码");
}

model::Product product(const std::string& id, const std::string& name) {
    model::Product p;
    p.id = id;
    p.name = name;
    p.search_keyword = "*现代服务*" + name;
    return p;
}

TEST(ProductSettingsTest, TableHasNoAmountColumnAndShowsDisplayForms) {
    std::vector<std::string> ids;
    for (const TableColumn& column : PRODUCT_TABLE_COLUMNS) ids.emplace_back(column.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"name", "search_keyword", "spec", "unit",
                                             "default_quantity", "default_unit_price",
                                             "allow_quantity_edit", "allow_price_edit"}));
    ASSERT_EQ(std::size(product_edit_check_options), 2U);
    EXPECT_EQ(std::string(product_edit_check_options[0].label), "允许改数量");
    EXPECT_EQ(std::string(product_edit_check_options[1].label), "允许改单价");

    model::Product p = product("p-1", "咨询服务");
    p.default_quantity = "1.0000";
    p.default_unit_price = "88.00";
    p.allow_quantity_edit = true;
    p.allow_price_edit = false;
    EXPECT_EQ(product_table_row(p), (std::vector<std::string>{"咨询服务", "*现代服务*咨询服务", "",
                                                              "项", "1", "88", "是", "否"}));
}

TEST(ProductSettingsTest, DialogStartsFromTheProductOrTheDefaults) {
    const ProductForm fresh = product_form_of(std::nullopt);
    EXPECT_EQ(fresh.unit, "项");
    EXPECT_EQ(fresh.default_quantity, "1");
    EXPECT_EQ(fresh.default_unit_price, "0");
    EXPECT_TRUE(fresh.allow_quantity_edit);
    EXPECT_TRUE(fresh.allow_price_edit);

    model::Product p = product("p-1", "咨询服务");
    p.unit = "次";
    p.default_quantity = "2.50";
    p.default_unit_price = "";
    p.allow_quantity_edit = false;
    const ProductForm edited = product_form_of(p);
    EXPECT_EQ(edited.unit, "次");
    EXPECT_EQ(edited.default_quantity, "2.5");
    EXPECT_EQ(edited.default_unit_price, "0");
    EXPECT_FALSE(edited.allow_quantity_edit);
    EXPECT_TRUE(edited.allow_price_edit);
}

TEST(ProductSettingsTest, PayloadCarriesTheAmountFlagAndChecksRequiredNames) {
    model::Product stored = product("p-1", "咨询服务");
    stored.allow_amount_edit = false;
    ProductForm form = product_form_of(stored);
    form.name = " 咨询服务（年度） ";
    form.default_quantity = " abc ";
    const model::Product edit = build_product_payload(form, stored);
    EXPECT_EQ(edit.id, "p-1");
    EXPECT_EQ(edit.name, "咨询服务（年度）");
    EXPECT_EQ(edit.default_quantity, "abc");  // sent as typed; the service checks it
    EXPECT_FALSE(edit.allow_amount_edit);

    form.name = "新商品";
    EXPECT_TRUE(build_product_payload(form, std::nullopt).allow_amount_edit);
    EXPECT_EQ(build_product_payload(form, std::nullopt).id, "");
    form.name = " ";
    EXPECT_EQ(validation_text([&] { build_product_payload(form, stored); }), "商品名称不能为空");
    form.name = "新商品";
    form.search_keyword = "";
    EXPECT_EQ(validation_text([&] { build_product_payload(form, stored); }),
              "税局完整项目名称不能为空");
    EXPECT_EQ(product_delete_question("咨询服务"), "确认删除商品「咨询服务」？");
}

TEST(ProductSettingsTest, TheNoticeSaysWhatAutoInvoicingMisses) {
    model::Product unnamed = product("p-2", "运维服务");
    unnamed.search_keyword = " ";
    model::Product long_unnamed = product("p-3", std::string(300, 'x'));
    long_unnamed.search_keyword = "";
    struct Case {
        std::vector<model::Product> products;
        std::string notice;
    };
    const Case cases[] = {
        {{},
         "还没有商品：自动开票要按商品的税局完整项目名称在税局选择商品，"
         "请先“新增商品”或“从服务器同步商品”。"},
        {{product("p-1", "咨询服务")}, ""},
        {{product("p-1", "咨询服务"), unnamed, long_unnamed},
         "以下商品缺少税局完整项目名称，请编辑补全：「运维服务」、「" +
             elided_text(long_unnamed.name) + "」"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(product_catalog_notice(c.products), c.notice) << c.products.size();
    }
}

model::InvoiceSubject subject(const std::string& id, const std::string& name) {
    model::InvoiceSubject s;
    s.id = id;
    s.name = name;
    return s;
}

TEST(QrCodeSettingsTest, DialogNeedsSubjectsAndProducts) {
    const auto no_subject = qrcode_dialog_refusal({}, {product("p-1", "咨询服务")});
    ASSERT_TRUE(no_subject.has_value());
    EXPECT_EQ(no_subject->title, "缺少主体");
    EXPECT_EQ(no_subject->text, "请先同步或新增开票主体");
    const auto no_product = qrcode_dialog_refusal({subject("s-1", "甲")}, {});
    ASSERT_TRUE(no_product.has_value());
    EXPECT_EQ(no_product->title, "缺少商品");
    EXPECT_EQ(no_product->text, "请先同步或新增商品");
    EXPECT_FALSE(qrcode_dialog_refusal({subject("s-1", "甲")}, {product("p-1", "咨询服务")}));
}

TEST(QrCodeSettingsTest, ChoicesFallBackToTheFirstAndNamesBecomeIds) {
    const std::vector<model::InvoiceSubject> subjects = {subject("s-1", "甲"), subject("s-2", "乙"),
                                                         subject("s-3", "乙")};
    const std::vector<model::Product> products = {product("p-1", "咨询服务"),
                                                  product("p-2", "软件开发")};
    model::QrCode code;
    code.id = "qr-1";
    code.name = "前台收银";
    code.invoice_subject_name = "已删除的主体";
    code.default_product_name = "软件开发";
    code.allow_buyer_email_blank = true;
    const QrCodeForm form = qrcode_form_of(code, subjects, products);
    EXPECT_EQ(form.subject_name, "甲");
    EXPECT_EQ(form.product_name, "软件开发");
    EXPECT_TRUE(form.allow_buyer_email_blank);
    EXPECT_FALSE(qrcode_form_of(std::nullopt, subjects, products).allow_buyer_email_blank);

    // Two subjects named 乙: the later one in the cache wins.
    const model::QrCode payload =
        build_qrcode_payload({" 二号窗口 ", "乙", "咨询服务", false}, code, subjects, products);
    EXPECT_EQ(payload.id, "qr-1");
    EXPECT_EQ(payload.name, "二号窗口");
    EXPECT_EQ(payload.invoice_subject_id, "s-3");
    EXPECT_EQ(payload.default_product_id, "p-1");
    EXPECT_FALSE(payload.allow_buyer_email_blank);
    EXPECT_EQ(validation_text([&] {
                  build_qrcode_payload({"  ", "甲", "咨询服务", false}, code, subjects, products);
              }),
              "二维码名称不能为空");
}

TEST(QrCodeSettingsTest, RowsPromptsAndFileNames) {
    model::QrCode code;
    code.name = "前台收银";
    code.invoice_subject_name = "甲";
    code.default_product_name = "咨询服务";
    code.scan_url = "https://scan.example/qr-1/";
    EXPECT_EQ(qrcode_table_row(code),
              (std::vector<std::string>{"前台收银", "甲", "咨询服务", "必须填写",
                                        "https://scan.example/qr-1/"}));
    code.allow_buyer_email_blank = true;
    EXPECT_EQ(qrcode_table_row(code)[3], "允许");
    EXPECT_EQ(qrcode_delete_prompt("前台收银"), "删除「前台收银」不可恢复。\n请输入“确认”后继续：");

    EXPECT_EQ(qrcode_png_file_name("前台收银"), "前台收银.png");
    EXPECT_EQ(qrcode_png_file_name("../门店/1号:窗口"), ".._门店_1号_窗口.png");
    EXPECT_EQ(qrcode_png_file_name(".."), "二维码...png");
    EXPECT_EQ(qrcode_png_file_name(""), "二维码.png");

    EXPECT_TRUE(looks_like_png(std::string("\x89PNG\r\n\x1a\n\x00\x00", 10)));
    EXPECT_FALSE(looks_like_png("<html>not found</html>"));
    EXPECT_FALSE(looks_like_png(""));
}

TEST(LongNames, DeleteDialogsShowTheirStartOnly) {
    std::string long_name;
    for (int i = 0; i < 5000; ++i) long_name += "名";
    const std::string shown = elided_text(long_name);
    EXPECT_EQ(core::utf8_length(shown), SHOWN_NAME_CHARS);
    EXPECT_TRUE(shown.ends_with("…"));
    EXPECT_EQ(elided_text("  咨询服务  "), "咨询服务");
    EXPECT_EQ(elided_text(std::string(SHOWN_NAME_CHARS, 'a')), std::string(SHOWN_NAME_CHARS, 'a'));
    for (const std::string& question :
         {product_delete_question(long_name), subject_delete_prompt(long_name),
          qrcode_delete_prompt(long_name)}) {
        EXPECT_NE(question.find(shown), std::string::npos);
        EXPECT_LT(core::utf8_length(question), SHOWN_NAME_CHARS + 60) << question.substr(0, 60);
    }
}

}  // namespace
}  // namespace kestrova::ui
