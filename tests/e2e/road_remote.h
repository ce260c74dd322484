#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace kestrova::ui {
class MerchantClientApp;
}

namespace kestrova::e2e {

// The merchant's hands on the real client window, for the end-to-end check: commands arrive one
// per line on standard input ("login demo demo123", "approve_all", ...), each is done through the
// window's own widgets, and each is answered by one JSON line on standard output. Every message
// box the client shows is recorded and answered as a merchant who agrees would ("是", "确定"), and
// every text shown on screen (boxes, labels, buttons, the status bar) is kept for the English
// check.
class RoadRemote final : public QObject {
  public:
    explicit RoadRemote(ui::MerchantClientApp& app);
    ~RoadRemote() override;
    RoadRemote(const RoadRemote&) = delete;
    RoadRemote& operator=(const RoadRemote&) = delete;

  private:
    using Arguments = std::vector<std::string>;
    using Command = std::function<nlohmann::json(const Arguments&)>;

    // The lines read so far; shared with the reader thread, which may outlive the remote.
    struct InputLines {
        std::mutex mutex;
        std::deque<std::string> lines;
    };
    static void read_standard_input(const std::shared_ptr<InputLines>& input);
    void run_next_command();
    void answer_message_boxes();
    void note_shown_texts();
    // Lets the window work until the condition holds; false after the time-out.
    bool work_until(const std::function<bool()>& condition, int timeout_ms);

    // The section of the key, shown as a click on its navigation button would.
    template <typename Section>
    Section& section(const std::string& key);

    nlohmann::json login(const Arguments& arguments);
    nlohmann::json approve_all(const Arguments& arguments);
    nlohmann::json wait_tasks(const Arguments& arguments);
    nlohmann::json open_browser(const Arguments& arguments);
    // Starts auto-invoicing and waits for the run to end; the lines it logged.
    nlohmann::json run(const Arguments& arguments);
    // "核实开票结果" on all held tasks, waiting for the look-up to end; the lines it logged.
    nlohmann::json check_held(const Arguments& arguments);
    // The stored tasks, every message box shown so far, the whole run log, the status bar's
    // connection state, every text shown so far and those of them, of the run log and of the
    // tasks table that hold English words.
    nlohmann::json report(const Arguments& arguments);
    // "screenshot FILE SECTION": the window showing the section, saved as a PNG file.
    nlohmann::json screenshot(const Arguments& arguments);
    nlohmann::json quit(const Arguments& arguments);
    // Clicks the tasks section's button and waits for the run it starts to end; its log lines.
    nlohmann::json run_by_button(const std::string& key);

    ui::MerchantClientApp& app_;
    std::map<std::string, Command> commands_;
    QTimer command_timer_;
    QTimer message_box_timer_;
    bool busy_ = false;
    std::shared_ptr<InputLines> input_ = std::make_shared<InputLines>();
    nlohmann::json message_boxes_ = nlohmann::json::array();
    std::set<std::string> shown_texts_;
};

}  // namespace kestrova::e2e
