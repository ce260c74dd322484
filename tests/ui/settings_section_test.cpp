// The settings section in the main window, offscreen, against the service sandbox: pages, invoice
// subjects and the default subject, the sync page's import, the profile and the password change.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "api/api_error.h"
#include "settings_test_support.h"
#include "ui/client_style.h"
#include "ui/email_settings_frame.h"
#include "ui/logic/style_sheet.h"
#include "ui/logic/subject_filter.h"
#include "ui/login_page.h"
#include "ui/product_settings_page.h"
#include "ui/profile_settings_page.h"
#include "ui/qrcode_settings_page.h"
#include "ui/subject_dialog.h"
#include "ui/subject_settings_panel.h"

namespace kestrova::ui {
namespace {

using testing::FIRST_SUBJECT;
using testing::SECOND_SUBJECT;
using testing::SUBJECT_NAME_COLUMN;

std::string style_of(const QWidget* widget) {
    return widget->property(STYLE_PROPERTY).toString().toStdString();
}

class SettingsSectionTest : public testing::SettingsFixture {
  protected:
    SubjectSettingsPanel& subjects() const { return *view().subjects(); }

    // "从服务器同步开票主体和省份", answered with its message.
    void sync_subjects() {
        subjects().sync_button()->click();
        const auto message = next_message();
        EXPECT_EQ(message.title, "已同步");
        EXPECT_EQ(message.text, "已从服务器同步开票主体和省份/税局配置");
    }

    SubjectDialog& edit_subject(const std::string& name) {
        EXPECT_TRUE(testing::focus_row_with(subjects().table(), name, SUBJECT_NAME_COLUMN));
        subjects().edit_button()->click();
        EXPECT_NE(subjects().dialog(), nullptr);
        return *subjects().dialog();
    }

    void save_and_wait(SubjectDialog& dialog) {
        dialog.save_button()->click();
        settle();
    }

    model::InvoiceSubject cached(const std::string& name) const {
        for (const auto& subject : store_.list_cached_subjects()) {
            if (subject.name == name) return subject;
        }
        ADD_FAILURE() << "no cached subject " << name;
        return {};
    }
};

TEST_F(SettingsSectionTest, PagesInOrderAndTheProfileIsReadOnlyWhenShown) {
    open_window();
    settle();
    EXPECT_EQ(view().current_page(), "basic");
    EXPECT_EQ(style_of(view().nav_button("basic")), styles::SETTINGS_NAV_SELECTED_BUTTON);
    EXPECT_EQ(style_of(view().nav_button("profile")), styles::SETTINGS_NAV_BUTTON);
    // Showing the section read the profile quietly; building the pages did not.
    EXPECT_EQ(logged("/api/client/account/profile/", "GET").size(), 1U);
    EXPECT_EQ(to_utf8(view().profile()->field("username")->text()), ACCOUNT);

    view().nav_button("profile")->click();
    settle();
    EXPECT_EQ(view().current_page(), "profile");
    EXPECT_EQ(style_of(view().nav_button("profile")), styles::SETTINGS_NAV_SELECTED_BUTTON);
    EXPECT_EQ(style_of(view().nav_button("basic")), styles::SETTINGS_NAV_BUTTON);
    EXPECT_EQ(logged("/api/client/account/profile/", "GET").size(), 2U);
    EXPECT_EQ(to_utf8(view().profile()->field("phone")->text()), "13800000000");
    EXPECT_EQ(to_utf8(view().profile()->field("email")->text()), "shop@example.cn");
    expect_no_message_left();
}

TEST_F(SettingsSectionTest, BankDetailsEditedAtTheServiceOrKeptForUploadWhenItIsOut) {
    seed(testing::sample_catalog());
    open_window();
    EXPECT_EQ(subjects().table()->topLevelItemCount(), 0);
    sync_subjects();
    ASSERT_EQ(subjects().table()->topLevelItemCount(), 2);
    EXPECT_EQ(store_.list_cached_tax_regions().size(), 4U);
    EXPECT_EQ(filter_section_->choices(),
              (std::vector<std::string>{"全部", FIRST_SUBJECT, SECOND_SUBJECT}));

    // Edited at the service: the Chinese bank name typed through the input method.
    SubjectDialog& dialog = edit_subject(FIRST_SUBJECT);
    EXPECT_EQ(to_utf8(dialog.province_box()->currentText()), "安徽");
    EXPECT_EQ(to_utf8(dialog.tax_url_field()->text()), "https://etax.anhui.chinatax.gov.cn:8443/");
    EXPECT_EQ(to_utf8(dialog.field("bank_account")->text()), "1302010109000012345");
    testing::commit_text(dialog.field("bank_name"), std::string("中国建设银行合肥分行"));
    testing::commit_text(dialog.field("bank_account"), std::string("6217000000000000001"));
    save_and_wait(dialog);
    EXPECT_EQ(subjects().dialog(), nullptr) << "a saved dialog closes";
    const std::string id = cached(FIRST_SUBJECT).id;
    const auto at_service = account_state().at("subjects").at(id);
    EXPECT_EQ(at_service.at("bank_name"), "中国建设银行合肥分行");
    EXPECT_EQ(at_service.at("bank_account"), "6217000000000000001");
    EXPECT_EQ(cached(FIRST_SUBJECT).bank_name, "中国建设银行合肥分行");
    EXPECT_TRUE(store_.get_pending_subject_updates().empty());

    // The service cannot be reached: the bank details wait in the cache for the periodic upload.
    sandbox_.add_fault({{"kind", "close"}, {"path", "/api/client/subjects/save/"}});
    const int rebuilds = filter_section_->rebuilds;
    SubjectDialog& offline = edit_subject(FIRST_SUBJECT);
    testing::commit_text(offline.field("bank_name"), std::string("徽商银行合肥分行"));
    save_and_wait(offline);
    const auto failure = next_message();
    EXPECT_EQ(failure.kind, "error");
    EXPECT_EQ(failure.title, "保存失败");
    EXPECT_TRUE(failure.text.ends_with("\n开户银行和银行账号已保存在本机，将在下次同步时上传。"))
        << failure.text;
    EXPECT_NE(subjects().dialog(), nullptr) << "a failed save keeps the dialog open";
    EXPECT_EQ(store_.get_pending_subject_updates(),
              (std::vector<store::PendingSubjectUpdate>{
                  {id, "徽商银行合肥分行", "6217000000000000001", false}}));
    EXPECT_EQ(testing::table_cells(subjects().table())[0][5], "徽商银行合肥分行");
    EXPECT_GT(filter_section_->rebuilds, rebuilds);

    // A later sync of the subjects does not put the service's older bank back.
    subjects().dialog()->close();
    sync_subjects();
    EXPECT_EQ(cached(FIRST_SUBJECT).bank_name, "徽商银行合肥分行");
    ASSERT_EQ(store_.get_pending_subject_updates().size(), 1U);

    // What waits is what the bank upload of the sync pass sends, and the service takes it.
    const store::PendingSubjectUpdate pending = store_.get_pending_subject_updates().front();
    api().update_subject(pending.id, pending.bank_name, pending.bank_account,
                         pending.bank_info_preset);
    EXPECT_EQ(account_state().at("subjects").at(id).at("bank_name"), "徽商银行合肥分行");
    expect_no_message_left();
}

TEST_F(SettingsSectionTest, RequiredFieldsPresetBoxAndARefusalChangeNothing) {
    open_window();
    // Before any fetch there is no province to choose.
    subjects().add_button()->click();
    ASSERT_NE(subjects().dialog(), nullptr);
    SubjectDialog* dialog = subjects().dialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("新增开票主体"));
    EXPECT_EQ(dialog->province_box()->count(), 0);
    testing::commit_text(dialog->field("name"), std::string("客户端主体"));
    dialog->preset_box()->setChecked(true);
    EXPECT_FALSE(dialog->field("bank_name")->isEnabled());
    EXPECT_FALSE(dialog->field("bank_account")->isEnabled());
    dialog->save_button()->click();
    auto warning = next_message();
    EXPECT_EQ(warning.kind, "warning");
    EXPECT_EQ(warning.title, "必填项");
    EXPECT_EQ(warning.text, "省份不能为空");
    dialog->close();

    sync_subjects();
    subjects().add_button()->click();
    dialog = subjects().dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->province_box()->count(), 4);
    testing::commit_text(dialog->field("name"), std::string("客户端主体"));
    dialog->province_box()->setCurrentText(QStringLiteral("广东"));
    EXPECT_EQ(to_utf8(dialog->tax_url_field()->text()),
              "https://etax.guangdong.chinatax.gov.cn:8443/");
    dialog->save_button()->click();
    warning = next_message();
    EXPECT_EQ(warning.text, "开户银行不能为空");

    // A tax number that is none is refused here, next to the field, and never sent.
    dialog->preset_box()->setChecked(true);
    testing::commit_text(dialog->field("tax_id"), std::string("不是税号"));
    EXPECT_FALSE(dialog->save_button()->isEnabled());
    QLabel* tax_id_message = dialog->findChild<QLabel*>(QStringLiteral("tax_id_error"));
    ASSERT_NE(tax_id_message, nullptr);
    EXPECT_EQ(to_utf8(tax_id_message->text()), "税号应为 15、17、18 或 20 位数字或大写字母");
    EXPECT_FALSE(tax_id_message->isHidden());

    // The service refuses the missing tax number: nothing changes here, the dialog stays open.
    testing::commit_text(dialog->field("tax_id"), std::string());
    EXPECT_TRUE(tax_id_message->isHidden());
    save_and_wait(*dialog);
    const auto refusal = next_message();
    EXPECT_EQ(refusal.kind, "error");
    EXPECT_EQ(refusal.title, "保存失败");
    EXPECT_EQ(refusal.text, "纳税人识别号格式不正确");
    EXPECT_NE(subjects().dialog(), nullptr);
    EXPECT_TRUE(store_.list_cached_subjects().empty());

    testing::commit_text(dialog->field("tax_id"), std::string("91440300MA5FAKE01X"));
    save_and_wait(*dialog);
    ASSERT_EQ(store_.list_cached_subjects().size(), 1U);
    EXPECT_EQ(store_.list_cached_subjects()[0].province, "广东");
    EXPECT_TRUE(store_.list_cached_subjects()[0].bank_info_preset);
    EXPECT_EQ(subjects().table()->topLevelItemCount(), 1);
    expect_no_message_left();
}

TEST_F(SettingsSectionTest, ChoosingTheDefaultSubjectReordersTheOtherSectionsFilters) {
    seed(testing::sample_catalog());
    open_window();
    sync_subjects();
    const auto radios = subjects().default_radios();
    ASSERT_EQ(radios.size(), 2U);
    EXPECT_TRUE(radios[0]->isChecked());
    EXPECT_EQ(to_utf8(radios[1]->text()), std::string(SECOND_SUBJECT) + "（上海）");
    const std::string second_id = cached(SECOND_SUBJECT).id;

    const int rebuilds = filter_section_->rebuilds;
    radios[1]->click();
    EXPECT_EQ(store_.get_setting("default_subject_id"), second_id);
    EXPECT_EQ(store_.list_cached_subjects().front().id, second_id);
    EXPECT_EQ(filter_section_->rebuilds, rebuilds + 1);
    EXPECT_EQ(filter_section_->choices(),
              (std::vector<std::string>{"全部", SECOND_SUBJECT, FIRST_SUBJECT}));
    EXPECT_EQ(testing::table_cells(subjects().table())[0][0], "是");
    EXPECT_EQ(testing::table_cells(subjects().table())[0][1], SECOND_SUBJECT);
    settle();
    const auto calls = logged("/api/client/subjects/set-default/");
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(nlohmann::json::parse(calls[0].at("body").get<std::string>()).at("subject_id"),
              second_id);
    EXPECT_EQ(account_state().at("default_subject_id"), second_id);

    // The service's refusal of a default choice is only logged; the local choice stays.
    sandbox_.add_fault({{"kind", "json_error"},
                        {"path", "/api/client/subjects/set-default/"},
                        {"json", {{"error", "不能设置"}}}});
    subjects().default_radios()[1]->click();
    settle();
    EXPECT_EQ(store_.get_setting("default_subject_id"), cached(FIRST_SUBJECT).id);
    expect_no_message_left();
}

TEST_F(SettingsSectionTest, DeletingASubjectNeedsTheExactWordAndMayBeRefused) {
    seed(testing::sample_catalog());
    open_window();
    sync_subjects();
    view().qrcodes()->sync_button()->click();
    EXPECT_EQ(next_message().text, "已同步 1 个二维码");
    const std::string first_id = cached(FIRST_SUBJECT).id;
    store_.set_setting(REVIEW_SUBJECT_FILTER_KEY, first_id);
    ASSERT_TRUE(testing::focus_row_with(subjects().table(), FIRST_SUBJECT, SUBJECT_NAME_COLUMN));

    prompts_.text_answers = {std::string("确定"), std::nullopt};
    subjects().delete_button()->click();
    subjects().delete_button()->click();
    ASSERT_EQ(prompts_.asked.size(), 2U);
    EXPECT_EQ(prompts_.asked[0].title, "删除开票主体");
    EXPECT_EQ(prompts_.asked[0].text, std::string("删除「") + FIRST_SUBJECT +
                                          "」后，该主体对应的二维码也会同步删除。\n"
                                          "请输入“确认”后继续：");
    settle();
    EXPECT_TRUE(logged("/api/client/subjects/delete/").empty());

    // The sandbox keeps a subject that a QR code still uses.
    prompts_.text_answers = {std::string("确认")};
    subjects().delete_button()->click();
    const auto refusal = next_message();
    EXPECT_EQ(refusal.title, "删除失败");
    EXPECT_EQ(refusal.text, "该主体仍有二维码使用，不能删除");
    EXPECT_EQ(store_.list_cached_subjects().size(), 2U);
    EXPECT_EQ(store_.list_cached_qrcodes().size(), 1U);

    ASSERT_TRUE(testing::focus_row_with(view().qrcodes()->table(), "前台收银"));
    prompts_.text_answers = {std::string("确认")};
    view().qrcodes()->delete_button()->click();
    settle();
    EXPECT_TRUE(store_.list_cached_qrcodes().empty());

    prompts_.text_answers = {std::string("确认")};
    subjects().delete_button()->click();
    const auto deleted = next_message();
    EXPECT_EQ(deleted.title, "已删除");
    EXPECT_EQ(deleted.text, std::string("已删除开票主体「") + FIRST_SUBJECT + "」及对应二维码");
    ASSERT_EQ(store_.list_cached_subjects().size(), 1U);
    EXPECT_EQ(store_.get_setting("default_subject_id"), "");
    EXPECT_EQ(subjects().table()->topLevelItemCount(), 1);
    // The filter that showed the deleted subject falls back to all subjects.
    EXPECT_EQ(filter_section_->selected(), SUBJECT_FILTER_ALL);
    EXPECT_EQ(filter_section_->choices(), (std::vector<std::string>{"全部", SECOND_SUBJECT}));
    expect_no_message_left();
}

TEST_F(SettingsSectionTest, ImportBringsTheServiceConfigurationAndKeepsTheLocalCode) {
    seed(testing::sample_catalog());
    model::CloudEmailConfig at_service{"163", "finance@163.com", "smtp.163.com", "465", true,
                                       false};
    api().save_email_config(at_service);
    store_.save_email_config("163", "old@163.com", "local-code-163", "smtp.163.com", "465", true);
    open_window();
    view().nav_button("sync")->click();
    view().import_button()->click();
    const auto message = next_message();
    EXPECT_EQ(message.title, "已导入");
    EXPECT_EQ(message.text, "服务器配置已导入本地。邮箱授权码请在基础设置中重新输入。");
    EXPECT_EQ(store_.list_cached_subjects().size(), 2U);
    EXPECT_EQ(store_.list_cached_products().size(), 2U);
    EXPECT_EQ(store_.list_cached_qrcodes().size(), 1U);
    EXPECT_EQ(store_.list_cached_tax_regions().size(), 4U);
    EXPECT_EQ(store_.get_setting("default_subject_id"), cached(FIRST_SUBJECT).id);
    EXPECT_EQ(view().products()->table()->topLevelItemCount(), 2);
    EXPECT_EQ(view().qrcodes()->table()->topLevelItemCount(), 1);
    EXPECT_EQ(subjects().table()->topLevelItemCount(), 2);
    EXPECT_EQ(filter_section_->choices().size(), 3U);

    const auto active = store_.load_email_config();
    EXPECT_EQ(active.email_provider, "163");
    EXPECT_EQ(active.email_address, "finance@163.com");
    EXPECT_EQ(active.email_password, "local-code-163");
    EXPECT_EQ(to_utf8(view().email()->provider_box()->currentText()), "163");
    EXPECT_EQ(to_utf8(view().email()->field("email_address")->text()), "finance@163.com");
    EXPECT_EQ(to_utf8(view().email()->field("email_password")->text()), "local-code-163");
    expect_no_message_left();
}

TEST_F(SettingsSectionTest, ImportWithTheServiceDownStillEnds) {
    store_.save_email_config("qq", "shop@qq.com", "qq-code", "smtp.qq.com", "465", true);
    sandbox_.add_fault({{"kind", "close"}});
    open_window();
    view().import_button()->click();
    EXPECT_EQ(next_message().title, "已导入");
    EXPECT_TRUE(store_.list_cached_subjects().empty());
    EXPECT_EQ(store_.load_email_config().email_password, "qq-code");
    expect_no_message_left();
}

class ProfileTest : public SettingsSectionTest {
  protected:
    ProfileSettingsPage& profile() const { return *view().profile(); }
    void type(const char* field, const std::string& text) {
        testing::commit_text(profile().field(field), text);
    }
};

TEST_F(ProfileTest, ProfileRulesAndSave) {
    open_window();
    view().show_page("profile");
    settle();
    struct Refused {
        const char* phone;
        const char* email;
        const char* text;
    };
    const Refused refused[] = {
        {"", "", "手机号和邮箱至少填写一个，用于账号审核和密码找回。"},
        {"12912345678", "", "请输入正确的手机号。"},
        {"", "店铺 at example.cn", "请输入正确的邮箱。"},
    };
    for (const auto& r : refused) {
        profile().field("phone")->clear();
        profile().field("email")->clear();
        if (*r.phone != '\0') type("phone", r.phone);
        if (*r.email != '\0') type("email", r.email);
        profile().save_button()->click();
        const auto warning = next_message();
        EXPECT_EQ(warning.kind, "warning") << r.text;
        EXPECT_EQ(warning.title, "资料不完整");
        EXPECT_EQ(warning.text, r.text);
    }
    settle();
    EXPECT_TRUE(logged("/api/client/account/profile/", "POST").empty());

    type("phone", "139-1234 5678");
    type("email", " New.Shop@Example.CN ");
    profile().save_button()->click();
    const auto saved = next_message();
    EXPECT_EQ(saved.title, "已保存");
    EXPECT_EQ(saved.text, "账号资料已更新。");
    EXPECT_EQ(account_state().at("phone"), "13912345678");
    EXPECT_EQ(account_state().at("email"), "new.shop@example.cn");
    EXPECT_EQ(to_utf8(profile().field("email")->text()), "new.shop@example.cn");

    sandbox_.add_fault({{"kind", "json_error"},
                        {"path", "/api/client/account/profile/"},
                        {"method", "GET"},
                        {"json", {{"error", "资料暂不可用"}}}});
    profile().refresh_button()->click();
    const auto failed = next_message();
    EXPECT_EQ(failed.title, "同步失败");
    EXPECT_EQ(failed.text, "资料暂不可用");
    sandbox_.control("POST", "faults/clear");
    profile().refresh_button()->click();
    EXPECT_EQ(next_message().text, "账号资料已刷新。");
    expect_no_message_left();
}

TEST_F(ProfileTest, PasswordChangeEndsTheLogin) {
    open_window();
    view().show_page("profile");
    type("old_password", PASSWORD);
    type("new_password", "新密码password2");
    type("new_password_confirm", "新密码password3");
    profile().change_password_button()->click();
    auto warning = next_message();
    EXPECT_EQ(warning.title, "密码不完整");
    EXPECT_EQ(warning.text, "两次输入的新密码不一致。");

    type("old_password", "wrong-password");
    type("new_password_confirm", "新密码password2");
    profile().change_password_button()->click();
    const auto refused = next_message();
    EXPECT_EQ(refused.kind, "error");
    EXPECT_EQ(refused.title, "修改失败");
    EXPECT_EQ(refused.text, "原密码错误");
    EXPECT_NE(app_->main_shell(), nullptr);

    type("old_password", PASSWORD);
    profile().change_password_button()->click();
    const auto changed = next_message();
    EXPECT_EQ(changed.title, "已修改");
    EXPECT_EQ(changed.text, "密码已修改，请使用新密码重新登录。");
    testing::process_events();
    EXPECT_EQ(app_->main_shell(), nullptr);
    ASSERT_NE(app_->login_page(), nullptr);
    EXPECT_TRUE(app_->worker_stop_token().stop_requested());
    const auto session = store_.load_session();
    EXPECT_TRUE(session.device_token.empty());
    EXPECT_TRUE(session.password.empty());
    EXPECT_EQ(app_->login_page()->password(), "");
    // The new password is the account's now.
    EXPECT_NO_THROW((api::MerchantClientApi{sandbox_.http_url(), {}, {}, "1"}.login(
        {ACCOUNT, "新密码password2", "测试电脑 客户端", "uid-1", "1"})));
    expect_no_message_left();
}

}  // namespace
}  // namespace kestrova::ui
