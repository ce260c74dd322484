// What a task's state reads in the lists: each state with its own text, colour and icon, and a
// failure's reason in Chinese with the technical text kept for the details.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ui/logic/money_text.h"
#include "ui/logic/task_state.h"

namespace kestrova::ui {
namespace {

// Pins down how a task's status, failure text and hold, with the delivery state of its mail,
// become what the user reads. The tests build small tasks, pass them through task_state_view and
// compare the state, text, reason and detail, then check that task_state_tooltip joins those parts
// without repeating any. A last test does the same for money_text, which shares nothing with the
// state logic.
model::InvoiceTask task_with(const std::string& status, const std::string& failure = "",
                             const std::string& hold = "") {
    model::InvoiceTask task;
    task.task_id = "t-1";
    task.status = status;
    task.failure_reason = failure;
    task.issue_hold = hold;
    return task;
}

TEST(TaskState, EachStateHasItsTextColourAndIcon) {
    struct Case {
        model::InvoiceTask task;
        DeliveryState delivery;
        TaskState state;
        const char* text;
    };
    // The status alone does not decide the row: a pending task with a failure text reads as
    // failed, and success splits in two by the delivery state, where undelivered mail gets a state
    // of its own.
    const Case cases[] = {
        {task_with("pending"), DeliveryState::not_recorded, TaskState::waiting, "等待开票"},
        {task_with("running"), DeliveryState::not_recorded, TaskState::issuing, "开票中"},
        {task_with("success"), DeliveryState::not_recorded, TaskState::issued, "已开具"},
        {task_with("success"), DeliveryState::sending, TaskState::issued, "已开具"},
        {task_with("success"), DeliveryState::sent, TaskState::issued, "已开具"},
        {task_with("pending", "税局页面未找到购方名称输入框"), DeliveryState::not_recorded,
         TaskState::failed, "开票失败：税局页面未找到购方名称输入框"},
        {task_with("failed"), DeliveryState::not_recorded, TaskState::failed, "开票失败"},
        {task_with("pending", "", model::TASK_HOLD_HELD), DeliveryState::not_recorded,
         TaskState::held, "待核实"},
        // A hold wins over the status: the invoice may exist already.
        {task_with("running", "", model::TASK_HOLD_SUBMITTING), DeliveryState::not_recorded,
         TaskState::held, "待核实"},
        {task_with("success"), DeliveryState::undelivered, TaskState::issued_mail_undelivered,
         "已开具，邮件未送达"},
        {task_with("cancelled"), DeliveryState::not_recorded, TaskState::other, "已取消"},
    };
    // Sets of std::string compare by content, so equal texts at different addresses count once.
    // The three issued rows add a single entry.
    std::set<std::string> colours;
    std::set<std::string> icons;
    for (const Case& c : cases) {
        const TaskStateView view = task_state_view(c.task, c.delivery);
        EXPECT_EQ(view.state, c.state) << c.text;
        EXPECT_EQ(view.text, c.text);
        // These stop the test before a null pointer reaches the std::string built by the inserts
        // below, which would be undefined behaviour.
        ASSERT_NE(view.colour, nullptr) << c.text;
        ASSERT_NE(view.icon, nullptr) << c.text;
        // A cancelled task falls under other, which may share its look with a named state, so it
        // stays out of the count.
        if (view.state != TaskState::other) {
            colours.insert(view.colour);
            icons.insert(view.icon);
        }
    }
    // Six states, six colours and six icons: none is told apart by its text alone.
    EXPECT_EQ(colours.size(), 6U);
    EXPECT_EQ(icons.size(), 6U);
}

TEST(TaskState, ATechnicalFailureReadsInChineseAndKeepsItsTextForTheDetails) {
    // The part before the first colon is kept and the English tail is replaced by a Chinese
    // sentence. The untouched original moves to detail, which the tooltip adds on a second line.
    const std::string raw = "发票表单填写失败: Protocol error (Runtime.evaluate): Target closed";
    const TaskStateView view = task_state_view(task_with("pending", raw));
    EXPECT_EQ(view.state, TaskState::failed);
    EXPECT_EQ(view.text, "开票失败：发票表单填写失败: 与税局浏览器的连接已断开，请重新打开浏览器");
    EXPECT_EQ(view.detail, raw);
    EXPECT_EQ(task_state_tooltip(view), view.text + "\n" + raw);

    // A Chinese reason of the system itself is shown whole, with nothing more on hover.
    const std::string whole(300, 'x');
    const TaskStateView own = task_state_view(task_with("pending", "开票金额超出限额" + whole));
    EXPECT_EQ(own.reason, "开票金额超出限额" + whole);
    EXPECT_EQ(own.detail, "");
    EXPECT_EQ(task_state_tooltip(own), own.text);
}

TEST(TaskState, AHoldShowsItsReasonAndTheNumberReadFromTheSite) {
    model::InvoiceTask held = task_with("pending", "", model::TASK_HOLD_HELD);
    held.issue_hold_reason = "发票文件下载失败";
    held.issue_hold_invoice_number = "26342000002239653842";
    const TaskStateView view = task_state_view(held);
    // The hold's reason is a fixed sentence with the number in brackets, while the stored hold
    // reason goes to detail. As the text is just 待核实, the tooltip has to put the reason in itself.
    EXPECT_EQ(view.reason,
              "上次开票已提交，可能已开具，请在税局核实（数电发票号码 26342000002239653842）");
    EXPECT_EQ(view.detail, "发票文件下载失败");
    EXPECT_EQ(task_state_tooltip(view), "待核实：" + view.reason + "\n发票文件下载失败");
}

TEST(MoneyText, AmountsWithTheYuanSignAndTwoDecimals) {
    // Ties go to the even digit: 51.855 becomes 51.86, but 51.845 stays at 51.84. Text that is no
    // number comes back unchanged, and an empty amount gets no sign.
    const std::pair<const char*, const char*> cases[] = {
        {"120.5", "¥120.50"}, {"0", "¥0.00"}, {" 51.855 ", "¥51.86"}, {"51.845", "¥51.84"},
        {"1E+3", "¥1000.00"}, {"", ""},       {"abc", "abc"},         {"-3.1", "¥-3.10"},
    };
    for (const auto& [amount, shown] : cases) EXPECT_EQ(money_text(amount), shown) << amount;
}

}  // namespace
}  // namespace kestrova::ui
