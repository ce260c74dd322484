/*
 * Checks how the status bar's connection text, reason and notice follow from the messages of the
 * sync engine. Each test feeds messages with made-up times to a ServerConnection and asks for its
 * state at later ones, so nothing waits and the results do not depend on the machine's clock.
 */
#include "ui/logic/server_connection.h"

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

using std::chrono::seconds;
using sync::UiMessage;
using sync::UiMessageKind;

// The clock's zero point; the tests' times are offsets from it.
const ServerConnection::Clock::time_point T0{};

TEST(ServerConnection, OkOnlyWhileTheLastCallWithinTheWindowAnswered) {
    ServerConnection connection;
    EXPECT_EQ(connection.state(T0).text, SERVER_CONNECTING_TEXT);

    connection.observe(UiMessage{UiMessageKind::refreshed_full}, T0);
    // The window includes its last second. Five seconds later the same silence counts as a lost
    // connection, and the 50 seconds shown run from the answer at T0.
    EXPECT_EQ(connection.state(T0 + seconds(SERVER_OK_SECONDS)).text, SERVER_OK_TEXT);
    const ServerState silent = connection.state(T0 + seconds(SERVER_OK_SECONDS + 5));
    EXPECT_FALSE(silent.ok);
    EXPECT_EQ(silent.text, "● 无法连接服务器（50 秒前起）");
    EXPECT_EQ(silent.reason, "服务器长时间无响应");

    connection.observe(
        UiMessage{
            UiMessageKind::error,
            std::string("刷新失败: 网络连接失败: Operation timed out: no data for 30 seconds")},
        T0 + seconds(60));
    // The failure came at 60 s, but the text counts from the last answer at 0 s, hence 62 and not
    // 2. The reason is now the failure's own text, with the English detail put into the merchant's
    // words.
    const ServerState failing = connection.state(T0 + seconds(62));
    EXPECT_EQ(failing.text, "● 无法连接服务器（62 秒前起）") << "since the last answer";
    EXPECT_EQ(failing.reason, "刷新失败: 网络连接失败: 连接超时，请稍后重试");

    connection.observe(UiMessage{UiMessageKind::synced}, T0 + seconds(70));
    EXPECT_EQ(connection.state(T0 + seconds(71)).text, SERVER_OK_TEXT) << "it returns by itself";
}

TEST(ServerConnection, AFailureBeforeAnyAnswerCountsFromItselfAndRefusalsAreAnswers) {
    ServerConnection connection;
    connection.observe(UiMessage{UiMessageKind::error, std::string("等待通知异常（会自动重连）: "
                                                                   "网络连接失败: Couldn't connect "
                                                                   "to server")},
                       T0 + seconds(3));
    // With no answer to count from, the failure at 3 s is the start: 10 - 3 = 7 seconds.
    const ServerState state = connection.state(T0 + seconds(10));
    EXPECT_EQ(state.text, "● 无法连接服务器（7 秒前起）");
    EXPECT_EQ(state.reason,
              "等待通知异常（会自动重连）: 网络连接失败: 无法连接服务器，请检查网络或稍后重试");

    // Every background failure is the bar's notice until a pass ends well.
    EXPECT_EQ(state.notice, state.reason);
    connection.observe(UiMessage{UiMessageKind::refreshed_full}, T0 + seconds(12));
    connection.observe(
        UiMessage{UiMessageKind::error, std::string("同步失败: 纳税人识别号格式不正确")},
        T0 + seconds(13));
    // A refusal arrives as an error message too, yet it proves that the service answered: the
    // connection stays good and only the notice changes.
    const ServerState refused = connection.state(T0 + seconds(14));
    EXPECT_EQ(refused.text, SERVER_OK_TEXT);
    EXPECT_EQ(refused.notice, "同步失败: 纳税人识别号格式不正确");
    connection.observe(UiMessage{UiMessageKind::synced}, T0 + seconds(20));
    EXPECT_EQ(connection.state(T0 + seconds(21)).notice, "");

    // The service refusing something is no sign of a lost connection.
    const std::pair<std::string, bool> texts[] = {
        {"同步失败: 纳税人识别号格式不正确", false},
        {"同步失败: 服务器未响应,请稍后重试", true},
        {"上传失败: HTTP 502: <html><body>Bad Gateway</body></html>", true},
        {"网络连接失败: Could not resolve host: x", true},
    };
    // What decides is the kind of failure and not the prefix: the first two texts both begin with
    // "同步失败", but only the one without a response counts as unreachable. A 502 does as well,
    // although HTTP delivered it.
    for (const auto& [text, unreachable] : texts) {
        EXPECT_EQ(is_unreachable_failure(text), unreachable) << text;
    }
}

}  // namespace
}  // namespace kestrova::ui
