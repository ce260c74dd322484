#pragma once

// What the main window decides about its sections as a whole: where it opens, and what it asks
// before leaving stops a run.
namespace kestrova::ui {

// The day starts with the requests waiting for review; without any, with the tasks.
const char* first_section_key(bool requests_waiting);

inline constexpr const char* STOP_RUN_TITLE = "正在自动开票";
inline constexpr const char* STOP_RUN_QUESTION = "自动开票正在进行，确定要停止并退出吗？";

}  // namespace kestrova::ui
