#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/merchant_client_api.h"
#include "qt_test_support.h"
#include "store/client_store.h"
#include "support/service_sandbox.h"
#include "support/temp_dir.h"
#include "sync/ui_queue.h"
#include "ui/client_section.h"

class QPushButton;
class QTableWidget;
class QWidget;

namespace kestrova::ui::testing {

// The text of a table cell ("" for none).
std::string cell(const QTableWidget* table, int row, int column);
// The button below root showing that text; a test failure when there is none.
QPushButton* button(QWidget* root, const char* text);

// What a section needs around it in a test: a data folder with its store, the service sandbox
// with one logged-in merchant, recorded boxes, prompts and run-log lines, real worker threads,
// and a window to show the section in.
class SectionHarness {
  public:
    SectionHarness();
    ~SectionHarness() { finish(); }
    // Joins the workers, then closes the window: call it while the section still exists (the
    // window writes its remembered widths as it closes).
    void finish();

    // Seeds the merchant "shop" (extra members of the seed body as given) and logs the client in.
    nlohmann::json seed(const nlohmann::json& extra = nlohmann::json::object());
    // A web-console task of the merchant; status and the other members as given.
    nlohmann::json console_task(const nlohmann::json& fields);

    SectionContext context();
    // Builds the section into the window and shows it.
    QWidget* show(ClientSection& section);

    std::vector<std::string> task_log() const;
    // The sandbox's logged requests to that path.
    nlohmann::json requests_to(const std::string& path) const;

    test::TempDir dir;
    store::ClientStore store{dir / "client.db"};
    test::ServiceSandbox sandbox;
    api::MerchantClientApi api;
    RecordingPresenter messages;
    ScriptedPrompter prompts;
    std::vector<std::filesystem::path> opened;
    std::shared_ptr<sync::UiQueue> queue = std::make_shared<sync::UiQueue>();
    int tasks_created = 0;
    int subject_changes = 0;
    std::unique_ptr<QWidget> window;
    // Last: its threads are joined before anything they use goes.
    BackgroundThreads threads;

  private:
    mutable std::mutex log_mutex_;
    std::vector<std::string> log_;
};

}  // namespace kestrova::ui::testing
