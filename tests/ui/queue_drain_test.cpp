#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include "offline_account_service.h"
#include "qt_test_support.h"
#include "store/client_store.h"
#include "support/temp_dir.h"
#include "ui/client_style.h"
#include "ui/main_shell.h"
#include "ui/merchant_client_app.h"
#include "ui/new_request_toast.h"

namespace kestrova::ui {
namespace {

using sync::UiMessageKind;
using sync::UiRecord;

// A section that counts its reloads; one that fails its reload when told to.
class CountingSection final : public ClientSection {
  public:
    CountingSection(int& reloads, bool& fail) : reloads_(reloads), fail_(fail) {}
    QWidget* build(QWidget* parent) override { return new QWidget(parent); }
    void show() override {}
    void refresh() override {
        if (fail_) throw std::runtime_error("widget gone");
        ++reloads_;
    }
    void subject_filter_changed() override {}

  private:
    int& reloads_;
    bool& fail_;
};

class QueueDrainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensure_application();
        store_.save_session("http://127.0.0.1:9", "shop", "pw", "dev-1", "token-1", "商户", true);
    }

    std::unique_ptr<MerchantClientApp> open_window() {
        auto env = environment_.make();
        for (const char* key : {"review", "tasks", "history"}) {
            env.sections[key] = [this, key](const SectionContext&) {
                return std::make_unique<CountingSection>(reloads_[key], failing_[key]);
            };
        }
        env.local_hour_minute = [] { return std::string("10:05"); };
        return std::make_unique<MerchantClientApp>(store_, true, std::move(env));
    }

    static std::vector<QWidget*> toasts() {
        std::vector<QWidget*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowTitle() == QStringLiteral("新开票申请")) {
                found.push_back(widget);
            }
        }
        return found;
    }

    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
    OfflineAccountService service_;
    testing::TestEnvironment environment_{service_};
    std::map<std::string, int> reloads_;
    std::map<std::string, bool> failing_;
};

TEST_F(QueueDrainTest, ABurstOfMessagesReloadsEachSectionOnceAndShowsOneNotice) {
    auto app = open_window();
    for (auto& [key, count] : reloads_) count = 0;
    for (int i = 0; i < 2500; ++i) {
        app->ui_queue().post(UiMessageKind::refreshed_full, std::vector<UiRecord>{});
        app->ui_queue().post(UiMessageKind::synced, std::string("op-") + std::to_string(i));
        app->ui_queue().post(UiMessageKind::task_events_synced, UiRecord{{"count", "1"}});
        app->ui_queue().post(UiMessageKind::refreshed,
                             std::vector<UiRecord>{{{"buyer_name", "买方" + std::to_string(i)},
                                                    {"total_amount", "1.00"}}});
    }
    app->process_ui_queue();
    testing::process_events();

    EXPECT_EQ(reloads_, (std::map<std::string, int>{{"review", 1}, {"tasks", 1}, {"history", 1}}));
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(to_utf8(shown[0]->findChild<QLabel*>(QStringLiteral("toast_buyer"))->text()),
              "买方2499");
    EXPECT_EQ(to_utf8(app->main_shell()->last_sync_label()->text()), "最后同步 10:05");
    EXPECT_TRUE(app->ui_queue().empty());
    shown[0]->close();

    // Asked outside a drain, a reload happens at once.
    app->request_section_refresh("tasks");
    EXPECT_EQ(reloads_["tasks"], 2);
}

TEST_F(QueueDrainTest, AFailingReloadNeitherStopsTheOthersNorTheNextDrain) {
    auto app = open_window();
    failing_["review"] = true;
    app->ui_queue().post(UiMessageKind::refreshed_full, std::vector<UiRecord>{});
    app->ui_queue().post(UiMessageKind::task_new, UiRecord{{"task_id", "t-1"}});
    app->process_ui_queue();
    EXPECT_EQ(reloads_["tasks"], 1);
    EXPECT_EQ(reloads_["history"], 1);
    EXPECT_EQ(to_utf8(app->main_shell()->startup_sync_label()->text()), "✓ 启动已自动同步");

    failing_["review"] = false;
    app->ui_queue().post(UiMessageKind::synced, std::string("op-1"));
    app->process_ui_queue();
    EXPECT_EQ(reloads_["review"], 1);
}

TEST_F(QueueDrainTest, TheStatusBarShowsTheOfficialMailboxOnlyWhenItIsActive) {
    auto app = open_window();
    EXPECT_EQ(to_utf8(app->main_shell()->official_email_label()->text()), "");

    store_.save_email_config("official", "", "", "", "", true);
    store_.queue_official_pdf_upload("t-1", "/pdf/a.pdf", "a.pdf", 10, "", "resv-1");
    app->ui_queue().post(UiMessageKind::official_email_status);
    app->process_ui_queue();
    EXPECT_EQ(to_utf8(app->main_shell()->official_email_label()->text()),
              "官方代发：剩余 --，待上传 1，上传中 0，待发送 0");

    store_.set_setting("official_email_remaining_count", "12");
    store_.set_setting("official_email_pending_delivery_count", "3");
    store_.mark_official_pdf_upload_status("t-1", "uploading");
    app->ui_queue().post(UiMessageKind::waiting_tasks_pulled, UiRecord{{"count", "0"}});
    app->process_ui_queue();
    EXPECT_EQ(to_utf8(app->main_shell()->official_email_label()->text()),
              "官方代发：剩余 12，待上传 0，上传中 1，待发送 3");
}

}  // namespace
}  // namespace kestrova::ui
