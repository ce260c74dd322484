#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_description.h"

// What the update wizard's worker tells its window, and the texts both show.
namespace kestrova::updater {

inline constexpr std::string_view WINDOW_TITLE = "Kestrova客户端更新";
inline constexpr std::string_view SUCCESS_MESSAGE =
    "更新完成。请关闭更新程序，然后重新打开Kestrova客户端。";
inline constexpr std::string_view NO_UPDATE_MESSAGE =
    "当前已是最新版本。请关闭更新程序，然后重新打开Kestrova客户端。";

inline constexpr std::array<std::string_view, 6> STEP_NAMES = {
    "获取更新信息", "下载更新文件", "校验文件完整性", "等待客户端退出", "替换程序文件", "更新完成"};

enum class StepState { none, doing, done, pending };

// "2. 下载更新文件", followed by "：" and the state word while marked.
std::string step_text(std::size_t index, StepState state);

enum class WizardEventKind { status, detail, step, success, failure };

struct WizardEvent {
    WizardEventKind kind = WizardEventKind::status;
    std::string text;
    std::optional<int> progress;  // status only
    std::size_t step = 0;         // step only
};

// From the worker thread to the window's thread, first in, first out.
class WizardEventQueue {
  public:
    void post(WizardEvent event);
    std::vector<WizardEvent> take_all();

  private:
    std::mutex mutex_;
    std::deque<WizardEvent> events_;
};

// The wizard's command line: the update ("latest" as the target version when none was given)
// and the client's process to wait for.
struct WizardOptions : update::UpdateParameters {
    std::int64_t wait_pid = 0;
};

}  // namespace kestrova::updater
