// The tasks section in the main window, offscreen, against the service sandbox, with a computer
// and browser port the tests choose: toolbar, browser choice, manual sync, the preflight dialogs by
// their answers, the official quota, a run's start and end, the editors, queue messages, the log.
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "crypto/sha256.h"
#include "tasks_test_support.h"
#include "ui/candidate_pick_dialog.h"
#include "ui/client_style.h"
#include "ui/list_search_bar.h"
#include "ui/logic/style_sheet.h"
#include "ui/logic/update_gate.h"
#include "ui/main_shell.h"
#include "ui/old_browser_dialog.h"
#include "ui/subject_filter_bar.h"
#include "ui/task_editor_dialog.h"
#include "ui/task_item_dialog.h"
#include "ui/task_table_model.h"

namespace kestrova::ui {
namespace {

using testing::QIMING;
using testing::QINGHE;

// One path serves as the installed file, as the key of its version and as the first argument of
// the started process, so the three agree only while they share this constant.
constexpr const char* EDGE_PATH = "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe";
// Saved as the tax site's address by edge_installed(), and expected again as the last argument on
// the browser's command line.
constexpr const char* TAX_URL = "https://etax.anhui.example.cn/";

// Reads the style name back from the widget's dynamic property. A widget without that property
// gives an empty string, so a missing style fails the comparison instead of stopping the test.
std::string style_of(const QWidget* widget) {
    return to_utf8(widget->property(STYLE_PROPERTY).toString());
}

// Adds ready-made tasks, a fake computer with a chosen Edge version, and modal dialog handling to
// the shared fixture. Tests usually fill the store and the fake host first, then open the window,
// act through its widgets, and read the result from the list, the log, the messages and the store.
class TasksSectionTest : public testing::TasksFixture {
  protected:
    // A local task of the first subject, created after the ones added before it.
    model::InvoiceTask local_task(const std::string& id, const std::string& buyer,
                                  const std::string& status = "pending") {
        model::InvoiceTask task;
        task.task_id = id;
        task.status = status;
        task.buyer_name = buyer;
        task.buyer_email = buyer == "无邮箱购方" ? "" : "finance@example.com";
        // Each task carries the same amount, so the totals can be worked out from the number of
        // rows: two give 103.70 and three give 155.55.
        task.total_amount = "51.85";
        // at() throws when the fixture has no subjects, so a missing subject shows up here and not
        // as an oddly empty list.
        task.invoice_subject_id = subject_ids().at(0);
        task.invoice_subject_name = QINGHE;
        task.items = {model::InvoiceLine{.product_name = "蔬菜",
                                         .unit = "千克",
                                         .quantity = "160",
                                         .unit_price = "0.32",
                                         .amount = "51.85"}};
        // The counter fills the last digit of the seconds: the first task gets 08:00:00, the
        // second 08:00:01. This leaves room for ten tasks per test before the time stops being
        // well formed. The tests rely on the distinct times for the order of the rows.
        task.created_at = "2026-07-15T08:00:0" + std::to_string(created_++) + "+00:00";
        store_.upsert_invoice_task(task);
        // The caller gets a copy. It can be changed and stored again under the same id, but it
        // does not follow later changes in the store, such as a failure marked afterwards.
        return task;
    }

    // Goes through the store's own hold_task() after the insert, so the hold is recorded on a task
    // that already exists. The reason given here is the second line of the tooltip the first test
    // reads.
    void held_task(const std::string& id, const std::string& buyer) {
        local_task(id, buyer);
        store_.hold_task(id, "发票开具已提交，可能已开具，请在税局核实：发票文件下载失败", "");
    }

    // Windows 10 with the given Edge, the debugging port silent until a browser is started.
    void edge_installed(unsigned major) {
        use_fake_browser();
        store_.save_tax_config("安徽", TAX_URL);
        host_->os = platform::OsVersion{10, 0, 19045};
        host_->files = {EDGE_PATH};
        // Just the major part varies between tests: 109 leads to the old-browser question, 122
        // opens without it.
        host_->versions[EDGE_PATH] = platform::file_version_from_parts(major, 0, 2365, 92);
    }
    // A started browser answers with this tab in front.
    void browser_shows(const std::string& title, const std::string& url) {
        // There is one tab, so it is also the one in front. Its title and address decide whether
        // the section accepts the browser or refuses it as the wrong page.
        port_->tabs = {{"tab-1", "page", title, url, ""}};
        // The port comes up when the fake host starts a process. A test that wants a browser
        // already running sets port_->up itself before it opens or runs anything.
        host_->on_start = [this] { port_->up = true; };
    }
    void show_makeout_page() {
        // The accepted case: with this tab in front the browser opens, while the tax site's
        // general page in the same place is refused.
        browser_shows("蓝字发票开具 - 电子税务局", "https://etax.anhui.example.cn/invoice-makeout");
    }

    // QAbstractButton::click() does nothing on a disabled button, so clicking before an earlier
    // action has ended has no effect and reports no error. Tests therefore settle() first.
    void click(const std::string& key) { tab().button(key)->click(); }

    void expect_message(const char* kind, const char* title, const std::string& text) {
        // Takes one message off the fixture, so calls must follow the order in which the boxes
        // appear. A following expect_no_message_left() then shows that there was no second one.
        const auto message = next_message();
        EXPECT_EQ(message.kind, kind);
        EXPECT_EQ(message.title, title);
        EXPECT_EQ(message.text, text);
    }

    // Runs the modal dialog's part on the next turn of the event loop that shows it.
    template <typename Dialog>
    static void when_shown(std::function<void(Dialog&)> act) {
        // Must be called before the code that opens the dialog, because that call blocks in the
        // dialog's own event loop. The zero timer fires inside that loop, and the action has to
        // close the dialog or the opening call does not return.
        QTimer::singleShot(0, [act = std::move(act)] {
            // The active modal widget is the innermost one, so a call made from inside another
            // dialog's action finds the nested dialog. The cast gives null for another type of
            // dialog as well as for none.
            auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "the dialog is not shown";
                return;
            }
            act(*dialog);
        });
    }

    // Counts the tasks made by local_task(). GoogleTest builds a new fixture for each test, so the
    // times start again from zero.
    int created_ = 0;
};

// Three tasks are stored and two rows are expected: the issued one is left out, while the held one
// stays listed beside the waiting one.
TEST_F(TasksSectionTest, ShowsItsBarsToolbarAndTheWaitingTasksWithHeldOnesMarked) {
    use_fake_browser();  // a computer without either browser
    local_task("t-wait", "购方甲");
    held_task("t-held", "购方乙");
    local_task("t-done", "购方丙", "success");
    open_window();

    const std::vector<std::pair<const char*, const char*>> buttons = {
        {"open_browser", styles::SECONDARY_BUTTON},
        {"start_auto_invoice", styles::PRIMARY_BUTTON},
        {"stop", styles::DANGER_BUTTON},
        {"sync_tasks", styles::SMALL_BUTTON}};
    // The key is added to the failure text because the loop would otherwise not tell which button
    // has the wrong style.
    for (const auto& [key, look] : buttons) EXPECT_EQ(style_of(tab().button(key)), look) << key;
    EXPECT_FALSE(tab().button("stop")->isEnabled());
    EXPECT_EQ(to_utf8(tab().browser_status()->text()), "浏览器未打开");
    EXPECT_TRUE(tab().browser_radio("edge")->isChecked());
    EXPECT_EQ(to_utf8(tab().browser_radio("chrome")->text()), "谷歌浏览器（未安装）");
    EXPECT_EQ(to_utf8(tab().official_email_label()->text()), "");
    // The run log keeps room for twelve whole lines inside its padding and border.
    testing::process_events();
    // The height is real only after the events above have laid the window out.
    const QPlainTextEdit* run_log = tab().run_log();
    EXPECT_GE(
        run_log->viewport()->height() - 2 * static_cast<int>(run_log->document()->documentMargin()),
        12 * run_log->fontMetrics().lineSpacing());

    const auto rows = listed();
    // ASSERT because the rows are indexed below: a shorter list would otherwise be read past its
    // end.
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0][0], "购方乙");
    EXPECT_EQ(rows[0][1], "待核实");
    // The tooltip has two lines: what the state means for the merchant, then the reason stored
    // with the hold.
    EXPECT_EQ(to_utf8(tab().task_table_model()->index(0, 1).data(Qt::ToolTipRole).toString()),
              "待核实：上次开票已提交，可能已开具，请在税局核实\n"
              "发票开具已提交，可能已开具，请在税局核实：发票文件下载失败");
    // This row fixes the column order other tests index into: buyer, state, amount, product,
    // quantity, unit price, email. Column 1 is the state and column 6 the email.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"购方甲", "等待开票", "¥51.85", "蔬菜", "160",
                                                 "0.32", "finance@example.com"}));
}

// Four tasks cover the four states of the list. The failed one has a reason with protocol text in
// it, which must be readable in the cell and still available in full on hover and in the editor.
TEST_F(TasksSectionTest, EveryStateShowsItsTextColourAndIconAndAFailureIsReadWithoutScrolling) {
    use_fake_browser();
    local_task("t-wait", "购方甲");
    local_task("t-run", "购方乙", "running");
    model::InvoiceTask failed = local_task("t-fail", "购方丙");
    // A failure leaves the task waiting for a retry with its reason stored, and the list shows it
    // as failed because of that reason.
    store_.mark_task_retry_pending("t-fail",
                                   "发票表单填写失败: Protocol error (Runtime.evaluate): "
                                   "Target closed");
    held_task("t-held", "购方丁");
    open_window();
    // The narrower of the window sizes used here, where a long failure text would most easily push
    // the state column out of view.
    app_->resize(1180, 760);
    testing::process_events();

    QTreeView* table = tab().task_table();
    const QAbstractItemModel& model = *table->model();
    ASSERT_EQ(model.rowCount(), 4);
    // Rows are looked up by buyer, so the checks below do not depend on the sort order.
    std::map<std::string, int> by_buyer;
    for (int row = 0; row < model.rowCount(); ++row) {
        by_buyer[to_utf8(model.index(row, 0).data().toString())] = row;
    }
    const auto cell = [&model](int row, int column, int role = Qt::DisplayRole) {
        return model.index(row, column).data(role);
    };
    // In the failed row the part before the protocol text stays, and the protocol text itself is
    // replaced by a sentence the merchant can act on.
    const std::vector<std::pair<const char*, std::string>> expected = {
        {"购方甲", "等待开票"},
        {"购方乙", "开票中"},
        {"购方丙", "开票失败：发票表单填写失败: 与税局浏览器的连接已断开，请重新打开浏览器"},
        {"购方丁", "待核实"},
    };
    // A set drops duplicates: if two states shared a text colour, it would hold three entries
    // instead of four and the size check below would fail.
    std::set<QRgb> colours;
    for (const auto& [buyer, text] : expected) {
        const int row = by_buyer.at(buyer);
        EXPECT_EQ(to_utf8(cell(row, 1).toString()), text) << buyer;
        EXPECT_FALSE(cell(row, 1, Qt::DecorationRole).value<QIcon>().isNull()) << buyer;
        colours.insert(cell(row, 1, Qt::ForegroundRole).value<QBrush>().color().rgb());
    }
    EXPECT_EQ(colours.size(), expected.size());
    // The whole reason and the technical text on hover; the amount as money, to the right.
    const int failed_row = by_buyer.at("购方丙");
    EXPECT_EQ(to_utf8(cell(failed_row, 1, Qt::ToolTipRole).toString()),
              "开票失败：发票表单填写失败: 与税局浏览器的连接已断开，请重新打开浏览器\n"
              "发票表单填写失败: Protocol error (Runtime.evaluate): Target closed");
    EXPECT_EQ(to_utf8(cell(failed_row, 2).toString()), "¥51.85");
    // The role holds a combination of flags, so the right alignment is tested as a bit and may be
    // joined by a vertical one.
    EXPECT_TRUE(cell(failed_row, 2, Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    // The state column lies inside the visible part of the table, the scrollbar at its start.
    EXPECT_EQ(table->horizontalScrollBar()->value(), 0);
    const QRect state_cell = table->visualRect(model.index(failed_row, 1));
    // The right edge of the state column is its position plus its width. Section positions count
    // from the start of the content, so comparing with the viewport's width means something only
    // because the scrollbar was found at 0.
    EXPECT_LE(table->header()->sectionPosition(1) + table->header()->sectionSize(1),
              table->viewport()->width());
    // A row that is not laid out would give an empty rectangle, and the width check alone would
    // not notice it.
    EXPECT_GE(state_cell.height(), 1);

    // The task's details name the reason and keep the technical text.
    when_shown<TaskEditorDialog>([](TaskEditorDialog& editor) {
        // The labels are found by object name, so renaming them in the editor breaks this test
        // although the screen looks the same.
        const auto* reason = editor.findChild<QLabel*>(QStringLiteral("failure_reason"));
        const auto* detail = editor.findChild<QLabel*>(QStringLiteral("failure_detail"));
        ASSERT_NE(reason, nullptr);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(to_utf8(reason->text()),
                  "开票失败：发票表单填写失败: 与税局浏览器的连接已断开，请重新打开浏览器");
        EXPECT_EQ(to_utf8(detail->text()),
                  "发票表单填写失败: Protocol error (Runtime.evaluate): Target closed");
        // Ends the dialog's event loop without saving, which lets open_task_editor() below return.
        editor.reject();
    });
    // Blocks until the action prepared above has closed the editor.
    tab().open_task_editor(failed.task_id);
}

// Keyword and state narrow the list together, and the totals line sums the rows shown separately
// from the rows selected.
TEST_F(TasksSectionTest, SearchAndStateFilterTheListAsTypedAndTheTotalsFollowTheSelection) {
    use_fake_browser();
    local_task("t-1", "安徽甲贸易有限公司");
    local_task("t-2", "上海乙科技有限公司", "running");
    local_task("t-3", "安徽丙农业有限公司");
    store_.mark_task_retry_pending("t-3", "税局页面加载超时");
    open_window();
    // Reads the names in display order, so comparing with a vector also checks the sorting.
    const auto buyers = [this] {
        std::vector<std::string> shown;
        for (const auto& row : listed()) shown.push_back(row[0]);
        return shown;
    };
    const auto totals = [this] { return to_utf8(tab().task_totals()->text()); };
    // Three tasks of 51.85 make 155.55. With nothing selected the second part still shows, as
    // zero.
    EXPECT_EQ(totals(), "共 3 条，合计 ¥155.55    已选 0 条，合计 ¥0.00");

    testing::commit_text(tab().task_search()->keyword(), std::string("安徽"));
    EXPECT_EQ(buyers(), (std::vector<std::string>{"安徽丙农业有限公司", "安徽甲贸易有限公司"}));
    EXPECT_EQ(totals(), "共 2 条，合计 ¥103.70    已选 0 条，合计 ¥0.00");
    // The keyword is still set, so a row must now match both: of the two Anhui buyers just the
    // failed one remains.
    tab().task_search()->choose_state(TaskState::failed);
    EXPECT_EQ(buyers(), std::vector<std::string>{"安徽丙农业有限公司"});
    // shown_tasks() has to follow the filter too, not merely the table.
    EXPECT_EQ(tab().shown_tasks().front().task_id, "t-3");
    testing::commit_text(tab().task_search()->keyword(), std::string(""));
    // An empty optional means no state filter, which together with the empty keyword brings the
    // three rows back.
    tab().task_search()->choose_state(std::nullopt);
    EXPECT_EQ(buyers().size(), 3U);

    // Selected rows are summed apart; a reload keeps the filter.
    for (const int row : {0, 2}) {
        // Select adds to the selection instead of replacing it, so the second pass keeps row 0.
        // Rows extends the single index to the whole row.
        tab().task_table()->selectionModel()->select(
            tab().task_table_model()->index(row, 0),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Two selected rows of 51.85 make 103.70, while the shown total stays at 155.55.
    EXPECT_EQ(totals(), "共 3 条，合计 ¥155.55    已选 2 条，合计 ¥103.70");
    tab().task_search()->choose_state(TaskState::issuing);
    // Reads the tasks from the store again. The filter lives apart from the loaded tasks, so the
    // list stays at one row and does not grow back to three.
    tab().refresh_task_list();
    EXPECT_EQ(buyers(), std::vector<std::string>{"上海乙科技有限公司"});
    // None of the rows selected before is among those shown, so the selected part is back at zero.
    EXPECT_EQ(totals(), "共 1 条，合计 ¥51.85    已选 0 条，合计 ¥0.00");
}

// The list is a view over the loaded tasks: the focused task keeps the focus while a search
// hides others and when a reload drops a task listed before it.
TEST_F(TasksSectionTest, TheFocusedTaskStaysFocusedThroughASearchAndAReload) {
    use_fake_browser();
    local_task("t-1", "安徽甲贸易有限公司");
    local_task("t-2", "上海乙科技有限公司");
    local_task("t-3", "安徽丙农业有限公司");
    open_window();
    QTreeView* table = tab().task_table();
    const TaskTableModel& model = *tab().task_table_model();
    // Translates the current row into a task id. Row numbers shift when rows are hidden or
    // dropped, so comparing rows would not prove that the same task is focused.
    const auto focused = [&] {
        const QModelIndex current = table->currentIndex();
        return current.isValid() ? model.task(current.row()).task_id : std::string("none");
    };
    // Guards the next line: a negative row would give an invalid index and leave the table without
    // a current item.
    ASSERT_GE(model.row_of("t-1"), 0);
    table->setCurrentIndex(model.index(model.row_of("t-1"), 0));
    ASSERT_EQ(focused(), "t-1");

    // The search leaves one row, so the focused task now sits at row 0 whatever its row was
    // before.
    testing::commit_text(tab().task_search()->keyword(), std::string("甲"));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(focused(), "t-1");
    // The other rows come back around the focused task, and the focus must move with it instead of
    // staying at row 0.
    tab().task_search()->keyword()->clear();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(focused(), "t-1");

    // Issued tasks leave this list, so the next reload drops both other rows at once.
    for (const char* gone : {"t-2", "t-3"}) store_.mark_task_success(gone, "2634200000", "");
    tab().refresh_task_list();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(focused(), "t-1");
    // The last row goes as well. Now there is nothing to focus, and the current index must be
    // invalid rather than point at a vanished row.
    store_.mark_task_success("t-1", "2634200001", "");
    tab().refresh_task_list();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(focused(), "none");
}

// The state filter leaves one of the two tasks, and the file must contain that one and not the
// other.
TEST_F(TasksSectionTest, TheExportWritesWhatTheFilteredListShowsAndACsvForACsvName) {
    use_fake_browser();
    local_task("t-1", "安徽甲贸易有限公司");
    local_task("t-2", "上海乙科技有限公司");
    store_.mark_task_retry_pending("t-2", "税局页面加载超时");
    open_window();
    tab().task_search()->choose_state(TaskState::failed);
    // The suggested name ends in .xlsx while the chosen one ends in .csv: the ending of the chosen
    // name decides the format.
    prompts_.save_path = dir_ / "任务.csv";
    tab().findChild<QPushButton*>(QStringLiteral("tasks_export"))->click();
    EXPECT_TRUE(prompts_.save_initial_name.starts_with("开票任务_"));
    EXPECT_TRUE(prompts_.save_initial_name.ends_with(".xlsx"));
    // The file is opened after this message has arrived, so it is not read before the export has
    // reported its end.
    const testing::ShownMessage done = next_message();
    EXPECT_EQ(done.title, "导出完成");
    // Binary mode keeps the bytes as written. In text mode Windows would turn the line ends into
    // single newlines and the search for \r\n would fail.
    std::ifstream in(*prompts_.save_path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding of the Chinese text.
    EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF购方名称,购方税号,")) << bytes;
    // The line end before the name shows that the buyer begins a row of its own after the header.
    EXPECT_NE(bytes.find("\r\n上海乙科技有限公司,"), std::string::npos) << bytes;
    // The amount is written as a plain number between commas, without the currency sign the list
    // shows.
    EXPECT_NE(bytes.find(",51.85,"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("开票失败：税局页面加载超时"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("安徽甲贸易有限公司"), std::string::npos) << bytes;
}

TEST_F(TasksSectionTest, NameColumnsTakeTheRoomOfAWideWindowAndRememberedWidthsStay) {
    use_fake_browser();
    local_task("t-1", "安徽甲贸易有限公司");
    // Stored before the window is opened so that the table finds it when it is built. Just the
    // state column is named; the others start from their default widths.
    store_.set_setting("ui.table.tasks.pending.columns", R"({"status":300})");
    open_window();
    QTreeView* table = tab().task_table();
    // The sections are read from the header, since their widths are what is remembered and
    // stretched.
    const auto width_of = [table](int column) { return table->header()->sectionSize(column); };
    const auto sum = [&] {
        int total = 0;
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            total += width_of(column);
        }
        return total;
    };
    app_->resize(1920, 1000);
    testing::process_events();
    // A remembered width is not stretched, even with room to spare: the additional room goes to
    // columns 0 and 3, while the amount keeps its 110.
    EXPECT_EQ(width_of(1), 300);  // remembered
    EXPECT_GT(width_of(0), 160);
    EXPECT_GT(width_of(3), 190);
    EXPECT_EQ(width_of(2), 110);
    // The stretched columns take up exactly what is left: no gap at the right, and no overflow
    // that would call for a scrollbar.
    EXPECT_EQ(sum(), table->header()->width());
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);

    app_->resize(1180, 760);
    testing::process_events();
    // In the narrow window the name columns return to 160 and 190, so stretching must not have
    // overwritten their own widths.
    EXPECT_EQ(width_of(0), 160);
    EXPECT_EQ(width_of(1), 300);
    EXPECT_EQ(width_of(3), 190);

    // What is remembered when the table goes is the merchant's widths, not the window's.
    app_->resize(1920, 1000);
    testing::process_events();
    // Hiding the table is the moment its widths are saved. The window is wide again here, so
    // column 0 is stretched on screen while it is being saved.
    table->hide();
    const std::string remembered = store_.get_setting("ui.table.tasks.pending.columns");
    // 160 and not the stretched width: saving what is on screen would make the columns grow from
    // one session to the next.
    EXPECT_NE(remembered.find("\"buyer_name\":160"), std::string::npos) << remembered;
    EXPECT_NE(remembered.find("\"status\":300"), std::string::npos) << remembered;
}

TEST_F(TasksSectionTest, ManualSyncFetchesEventsAndWaitingTasksAndReconcilesStaleOnes) {
    open_window();
    console_task(0, "上海明远贸易有限公司");
    console_task(0, "杭州拾光文化传媒有限公司");
    // The id is kept because this task is finished at the service below.
    const std::string finished = console_task(1, "南京云帆科技有限公司");
    click("sync_tasks");
    settle();
    EXPECT_EQ(listed().size(), 3U);
    // The first events call has no cursor: the service asks for a reconcile of all three.
    EXPECT_TRUE(
        logged_line("[09:41:07] 已从服务器同步 3 条等待开票任务，任务事件 0 条，修正 3 条"));

    // Finished at the service while its events were forgotten: only the reconcile brings it.
    sandbox_.control("POST", "task_status",
                     {{"username", ACCOUNT},
                      {"task_id", finished},
                      {"status", "success"},
                      {"invoice_number", "26342000002239653999"}});
    // With the events gone, the sync cannot learn of the success from the event list. The status
    // has to come from comparing the local task with the service's.
    sandbox_.control("POST", "trim_events", {{"username", ACCOUNT}});
    click("sync_tasks");
    settle();
    // Three tasks less the finished one leave two waiting, no events arrive, and the one
    // correction is the finished task.
    EXPECT_TRUE(logged_line("已从服务器同步 2 条等待开票任务，任务事件 0 条，修正 1 条"));
    EXPECT_EQ(listed().size(), 2U);
    EXPECT_EQ(store_.get_task(finished)->status, "success");
    EXPECT_EQ(store_.get_task(finished)->invoice_number, "26342000002239653999");

    // The fault hits the events call, and the service's own message must appear behind the fixed
    // prefix in the log.
    sandbox_.add_fault({{"kind", "json_error"},
                        {"path", "/api/client/tasks/events/"},
                        {"json", {{"message", "服务维护中"}}}});
    click("sync_tasks");
    settle();
    EXPECT_TRUE(logged_line("同步任务失败: 服务维护中"));
}

// The local task belongs to the first subject, so choosing the second one must empty the list.
TEST_F(TasksSectionTest, AFilterChoiceIsSavedAndReloadsAndSyncsThatSubject) {
    local_task("t-qinghe", "购方甲");
    open_window();
    ASSERT_EQ(listed().size(), 1U);
    QRadioButton* qiming = nullptr;
    // The radios are matched by their visible text.
    for (QRadioButton* radio : tab().subject_filter()->findChildren<QRadioButton*>()) {
        if (to_utf8(radio->text()) == QIMING) qiming = radio;
    }
    ASSERT_NE(qiming, nullptr);
    qiming->click();
    EXPECT_EQ(store_.get_setting("tasks_subject_filter_id"), subject_ids().at(1));
    // Checked before settle(): the list is reloaded from the store during the click, without
    // waiting for the service.
    EXPECT_TRUE(listed().empty());
    settle();
    const auto pulls = logged("/api/client/tasks/pull/");
    // ASSERT because back() on an empty list is undefined.
    ASSERT_FALSE(pulls.empty());
    // The newest pull is the one caused by the click, and it must ask for the chosen subject.
    // Searching the dumped text avoids depending on where in the request the id stands.
    EXPECT_NE(pulls.back().dump().find(subject_ids().at(1)), std::string::npos);
}

TEST_F(TasksSectionTest, WithoutATaxSiteAddressTheSettingsAreAskedFor) {
    use_fake_browser();
    // The regions call is made to fail, so no address can be fetched in place of the one that is
    // not set.
    sandbox_.add_fault({{"kind", "json_error"},
                        {"path", "/api/client/tax-regions/"},
                        {"json", {{"message", "地区服务不可用"}}}});
    open_window();
    click("open_browser");
    // Disabled within the click itself, so a second press cannot start another opening while the
    // first is still at work.
    EXPECT_FALSE(tab().button("open_browser")->isEnabled());
    const auto message = next_message();
    EXPECT_EQ(message.kind, "warning");
    EXPECT_EQ(message.title, "未设置");
    EXPECT_EQ(message.text, "请先在「设置」Tab 中选择省份和税局网址");
    settle();
    EXPECT_TRUE(logged_line("同步税局网址失败: 地区服务不可用"));
    EXPECT_TRUE(tab().button("open_browser")->isEnabled());
    // No browser manager is left behind by the failed opening, so the next attempt starts afresh.
    EXPECT_EQ(tab().browser(), nullptr);

    // A run that cannot reach the site says so in a box too, not only in the run log.
    local_task("t-1", "购方甲");
    // The same missing address, now met by a run. The task was added after the window was opened
    // and must remain pending.
    click("start_auto_invoice");
    expect_message("warning", "未设置", "请先在「设置」Tab 中选择省份和税局网址");
    settle();
    EXPECT_TRUE(logged_line("未设置税局网址，无法启动税局浏览器"));
    EXPECT_EQ(store_.get_task("t-1")->status, "pending");
    expect_no_message_left();
}

TEST_F(TasksSectionTest, AnOldBrowserIsOpenedOnlyWhenTriedByForce) {
    edge_installed(109);
    browser_shows("国家税务总局电子税务局", TAX_URL);
    open_window();

    // The answer is set before the click, since the question comes up while the opening is at
    // work.
    old_browser_answers_ = {false};
    click("open_browser");
    settle();
    EXPECT_EQ(old_browser_messages_,
              std::vector<std::string>{taxsite::OLD_BROWSER_WARNING_MESSAGE});
    EXPECT_TRUE(logged_line("浏览器检测：用户选择退出自动开票，已停止本次操作。"));
    EXPECT_EQ(to_utf8(tab().browser_status()->text()), "浏览器未打开");
    EXPECT_EQ(to_utf8(tab().button("open_browser")->text()), "打开浏览器");
    // The question comes before the start: after a no, no process may have been launched.
    EXPECT_TRUE(host_->started.empty());

    // Tried by force: the browser starts on the tax site's start page, not the make-out page.
    old_browser_answers_ = {true};
    click("open_browser");
    settle();
    EXPECT_TRUE(logged_line("浏览器检测：用户选择强制尝试，将继续启动税局浏览器。"));
    // Exactly one process for both attempts together, so the refused one did not start anything
    // late.
    ASSERT_EQ(host_->started.size(), 1U);
    const auto& argv = host_->started.front();
    // The command line begins with the program and ends with the address to open. The switches
    // stand between them, which is why the profile is searched for rather than expected at a fixed
    // place.
    EXPECT_EQ(argv.front(), EDGE_PATH);
    EXPECT_EQ(argv.back(), TAX_URL);
    // The browser gets a profile folder inside the test's own directory, apart from the merchant's
    // everyday profile.
    EXPECT_NE(std::find(argv.begin(), argv.end(),
                        "--user-data-dir=" + core::path_to_utf8(dir_ / "chrome_tax_profile")),
              argv.end());
    EXPECT_TRUE(logged_line(
        "浏览器启动失败: 当前选中的浏览器标签页不是蓝字发票开具页面，请手动切到开票页面后重试。"));
    // The wrong tab in front is said in a message box as well.
    const auto refusal = next_message();
    EXPECT_EQ(refusal.kind, "warning");
    EXPECT_EQ(refusal.title, "无法连接税局浏览器");
    EXPECT_EQ(refusal.text,
              "当前选中的浏览器标签页不是蓝字发票开具页面，请手动切到开票页面后重试。");
    // A browser that started but shows the wrong page counts as a failed start. After the
    // merchant's own exit the label went back to not open instead.
    EXPECT_EQ(to_utf8(tab().browser_status()->text()), "浏览器启动失败");
    EXPECT_EQ(tab().browser(), nullptr);
    expect_no_message_left();
}

TEST_F(TasksSectionTest, AnUnsupportedBrowserIsAWarningWithItsMessage) {
    use_fake_browser();
    store_.save_tax_config("安徽", TAX_URL);
    // 6.1 is the version number of Windows 7, for which the section has a message of its own.
    host_->os = platform::OsVersion{6, 1, 7601};
    open_window();
    click("open_browser");
    const auto message = next_message();
    EXPECT_EQ(message.title, "浏览器不支持");
    EXPECT_EQ(message.text, taxsite::UNSUPPORTED_WIN7_BROWSER_MESSAGE);
    settle();
    // There is no way to force an unsupported computer, so the old-browser question must not
    // appear.
    EXPECT_TRUE(old_browser_messages_.empty());
    EXPECT_EQ(to_utf8(tab().browser_status()->text()), "浏览器未打开");
}

TEST_F(TasksSectionTest, TheChoiceStartsOnTheInstalledBrowserAndSaysWhichIsInstalled) {
    struct Case {
        std::vector<std::string> files;
        const char* checked;
        const char* edge_label;
        const char* chrome_label;
    };
    const std::string chrome = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
    const std::vector<Case> cases = {
        {{chrome}, "chrome", "微软 Edge 浏览器（未安装）", "谷歌浏览器（已安装）"},
        {{EDGE_PATH}, "edge", "微软 Edge 浏览器（已安装）", "谷歌浏览器（未安装）"},
        {{EDGE_PATH, chrome}, "edge", "微软 Edge 浏览器（已安装）", "谷歌浏览器（已安装）"},
        {{}, "edge", "微软 Edge 浏览器（未安装）", "谷歌浏览器（未安装）"},
    };
    use_fake_browser();
    for (const auto& c : cases) {
        // Names the failing case by the expected choice and the number of installed files, for
        // example "chrome1" or "edge0", which is different for each of the four.
        SCOPED_TRACE(c.checked + std::to_string(c.files.size()));
        // Replaced before the window is opened again, because the choice and the labels are worked
        // out from the installed files as the section is built.
        host_->files = {c.files.begin(), c.files.end()};
        open_window();
        EXPECT_TRUE(tab().browser_radio(c.checked)->isChecked());
        EXPECT_EQ(tab().browser_choice(), c.checked);
        EXPECT_EQ(to_utf8(tab().browser_radio("edge")->text()), c.edge_label);
        EXPECT_EQ(to_utf8(tab().browser_radio("chrome")->text()), c.chrome_label);
        // Nothing is remembered before the merchant (or a fallback) chose.
        EXPECT_EQ(store_.get_setting("tax_browser_choice"), "");
    }
    // A choice made is kept whatever is installed.
    store_.set_setting("tax_browser_choice", "chrome");
    // Chrome is chosen but no longer installed. The saved choice still wins over what is found on
    // the computer.
    host_->files = {EDGE_PATH};
    open_window();
    EXPECT_TRUE(tab().browser_radio("chrome")->isChecked());
}

// Edge alone is installed while Chrome gets chosen, so the opening has to fall back and then keep
// what it fell back to.
TEST_F(TasksSectionTest, AFallbackBrowserBecomesTheChoiceAndIsAnnounced) {
    edge_installed(122);
    show_makeout_page();
    open_window();
    tab().browser_radio("chrome")->click();
    // The click saves the choice at once, which gives the fallback something to overwrite.
    EXPECT_EQ(store_.get_setting("tax_browser_choice"), "chrome");
    click("open_browser");
    expect_message("information", "已自动切换浏览器", "已自动改用 微软 Edge 浏览器。");
    settle();
    EXPECT_TRUE(tab().browser_radio("edge")->isChecked());
    EXPECT_EQ(store_.get_setting("tax_browser_choice"), "edge");
    EXPECT_EQ(to_utf8(tab().browser_status()->text()), "税局浏览器已打开，请人工确认登录状态");
    // The bracket that closes the time is part of the search, so the sentence must begin its own
    // log line.
    EXPECT_TRUE(logged_line("] 已自动改用 微软 Edge 浏览器。"));
    EXPECT_TRUE(logged_line("税局浏览器已打开，请人工确认税局登录状态"));
    // ASSERT because the next line reaches through the pointer.
    ASSERT_NE(tab().browser(), nullptr);
    EXPECT_NE(tab().browser()->page(), nullptr);

    // Said once: opening the same browser again has nothing new to announce.
    click("open_browser");
    settle();
    EXPECT_EQ(to_utf8(tab().browser_status()->text()), "税局浏览器已打开，请人工确认登录状态");
    expect_no_message_left();

    // Another choice drops the manager: the next open builds one for it.
    tab().browser_radio("chrome")->click();
    // The old manager belongs to the other browser. Keeping it would make the next opening reuse
    // Edge although Chrome is now chosen.
    EXPECT_EQ(tab().browser(), nullptr);
}

// The need is counted from tasks that have an address: two of the three do. With 49 of 50
// reserved, one is left, and one is less than two.
TEST_F(TasksSectionTest, TooSmallAnOfficialQuotaEndsTheRunBeforeTheBrowser) {
    use_fake_browser();
    store_.save_email_config("official", "", "", "", "", true);
    const std::string first = console_task(0, "上海明远贸易有限公司", "a@example.com");
    console_task(0, "杭州拾光文化传媒有限公司", "b@example.com");
    // Without an address this task needs no mail. Counting it would raise the need in the message
    // from 2 to 3.
    console_task(0, "南京云帆科技有限公司");
    // 49 of the 50 mails reserved elsewhere.
    api().official_email_preflight(std::vector<std::string>(49, first));
    open_window();
    click("sync_tasks");
    settle();

    click("start_auto_invoice");
    const auto message = next_message();
    EXPECT_EQ(message.title, "官方邮件代发额度不足");
    EXPECT_EQ(message.text, "官方邮件代发剩余 1 封，本次需要 2 封，请联系客服充值");
    settle();
    EXPECT_TRUE(logged_line(
        "官方邮件代发额度检查失败: 官方邮件代发剩余 1 封，本次需要 2 封，请联系客服充值"));
    // The remaining count learned from the refusal is stored, and the label below shows it without
    // another request.
    EXPECT_EQ(store_.get_setting("official_email_remaining_count"), "1");
    EXPECT_EQ(to_utf8(tab().official_email_label()->text()),
              "官方代发：剩余 1 封，待上传 0，上传中 0，待发送 0");
    EXPECT_TRUE(tab().button("start_auto_invoice")->isEnabled());
    EXPECT_FALSE(tab().button("stop")->isEnabled());
    EXPECT_TRUE(host_->started.empty());
    // Neither a process nor even a look at the debugging port: the quota check comes before
    // anything to do with the browser.
    EXPECT_EQ(port_->probes, 0);

    // The second run fails on the quota call itself, and the service's text is then the message.
    sandbox_.add_fault({{"kind", "json_error"},
                        {"path", "/api/client/official-email/quota/"},
                        {"json", {{"message", "额度服务不可用"}}}});
    click("start_auto_invoice");
    EXPECT_EQ(next_message().text, "额度服务不可用");
    settle();
    EXPECT_TRUE(logged_line("官方邮件代发额度检查失败: 额度服务不可用"));
}

TEST_F(TasksSectionTest, StartingARunMinimisesTheWindowPausesTheCheckAndEndsWithTheUpload) {
    edge_installed(122);
    // The port answers from the start, so the run connects to a running browser.
    port_->up = true;
    show_makeout_page();
    // A held task alone: the run goes through its start and end without issuing anything.
    held_task("t-held", "购方乙");
    open_window();
    // A reference to the live state, so the same name shows the change when the run starts and
    // again when it ends.
    const auto& pause = *app_->update_gate().verification_pause();

    click("start_auto_invoice");
    // These checks come before settle(), so they prove that the click itself switches the buttons,
    // the window and the pause, before the run's work is done.
    EXPECT_FALSE(tab().button("start_auto_invoice")->isEnabled());
    EXPECT_FALSE(tab().button("open_browser")->isEnabled());
    EXPECT_TRUE(tab().button("stop")->isEnabled());
    EXPECT_TRUE(tab().run_active());
    EXPECT_TRUE(app_->isMinimized());
    EXPECT_TRUE(pause.auto_invoice_active);
    settle();

    const auto lines = log_lines();
    const std::vector<std::string> expected = {
        "[09:41:07] 邮箱未配置，开票成功后将跳过邮件发送",
        "[09:41:07] 已最小化客户端窗口，避免遮挡税局浏览器页面",
        "[09:41:07] 正在连接或启动税局浏览器...",
    };
    // Makes sure there are three lines before the slice below takes them.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), expected);
    EXPECT_TRUE(logged_line("税局浏览器已打开，请人工确认税局登录状态"));
    // The held task is not run.
    EXPECT_TRUE(logged_line("[09:41:07] 没有待开票任务"));
    // The results are uploaded once at the end of the run, even when nothing was issued.
    EXPECT_EQ(result_syncs_, 1);
    EXPECT_FALSE(tab().run_active());
    EXPECT_FALSE(pause.auto_invoice_active);
    EXPECT_TRUE(tab().button("start_auto_invoice")->isEnabled());
    EXPECT_FALSE(tab().button("stop")->isEnabled());
    // Without a runner the stop does nothing.
    tab().stop_auto_invoice();
    // The log line is the visible trace of a stop, so its absence shows that a stop without a run
    // does nothing.
    EXPECT_FALSE(logged_line("用户手动停止"));
    expect_no_message_left();
}

TEST_F(TasksSectionTest, ClosingOrLoggingOutDuringARunAsksFirstAndAYesStopsTheRun) {
    edge_installed(122);
    port_->up = true;
    show_makeout_page();
    local_task("t-1", "购方甲");
    open_window();
    // Without a run nothing is asked.
    ASSERT_TRUE(leave_questions_.empty());

    click("start_auto_invoice");
    ASSERT_TRUE(tab().run_active());
    // Answers are used up in order: the close gets the no, the logout the yes.
    leave_answers_ = {false, true};
    app_->close();
    EXPECT_EQ(leave_questions_,
              std::vector<std::string>{"正在自动开票 / 自动开票正在进行，确定要停止并退出吗？"});
    EXPECT_TRUE(app_->isVisible());  // "否": the window and the run go on
    EXPECT_TRUE(tab().run_active());
    // A refused close must not have sent the stop on its way before asking.
    EXPECT_FALSE(logged_line("用户手动停止"));

    app_->main_shell()->logout_button()->click();
    EXPECT_EQ(leave_questions_.size(), 2U);
    // "是": the run was told to stop and the login ended.
    EXPECT_EQ(app_->main_shell(), nullptr);
    EXPECT_NE(app_->login_page(), nullptr);
    settle();
    // The run ended with its worker: no task is left running.
    EXPECT_NE(store_.get_task("t-1")->status, "running");
    EXPECT_FALSE(app_->update_gate().verification_pause()->auto_invoice_active);
    // Both answers were used, so each way out asked exactly once.
    EXPECT_TRUE(leave_answers_.empty());
}

// The end's notice follows the run's reason: the bank check refusing names the subjects; a run
// that simply had nothing to do shows no notice at all.
TEST_F(TasksSectionTest, ARunRefusedForBankDetailsShowsThatNoticeAndNothingElse) {
    edge_installed(122);
    port_->up = true;
    show_makeout_page();
    model::InvoiceTask task = local_task("t-bank", "购方甲");
    // Gives the task a subject whose bank details are not on this computer. Storing it under the
    // same id replaces the first version.
    task.invoice_subject_name = "未缓存的开票主体";
    store_.upsert_invoice_task(task);
    open_window();

    click("start_auto_invoice");
    const auto notice = next_message();
    EXPECT_EQ(notice.kind, "warning");
    EXPECT_EQ(notice.title, "银行信息不完整");
    // The name is searched for inside the text, since the sentence around it is not what matters
    // here.
    EXPECT_NE(notice.text.find("未缓存的开票主体"), std::string::npos) << notice.text;
    settle();
    EXPECT_EQ(store_.get_task("t-bank")->status, "pending");
    EXPECT_FALSE(tab().run_active());
    expect_no_message_left();

    // Nothing waiting: the run ends without a notice.
    store_.update_task_status("t-bank", "success");
    // The only task is now done, so this run finds nothing waiting and its end must stay silent
    // apart from the log line.
    click("start_auto_invoice");
    settle();
    EXPECT_TRUE(logged_line("没有待开票任务"));
    expect_no_message_left();
}

TEST_F(TasksSectionTest, AWrongTabInFrontEndsTheRunWithAMessageBoxAsWellAsALogLine) {
    edge_installed(122);
    port_->up = true;
    // The browser is running and reachable, but the wrong page is in front, so the connection is
    // refused after the port has answered.
    browser_shows("国家税务总局电子税务局", TAX_URL);
    local_task("t-1", "购方甲");
    open_window();

    click("start_auto_invoice");
    const std::string refused =
        "当前选中的浏览器标签页不是蓝字发票开具页面，请手动切到开票页面后重试。";
    expect_message("warning", "无法连接税局浏览器", refused);
    settle();
    EXPECT_TRUE(logged_line("连接或启动税局浏览器失败: " + refused));
    EXPECT_EQ(store_.get_task("t-1")->status, "pending");
    // The refusal concerns the browser and not the task, so no failure is recorded and the list
    // will not show the task as failed.
    EXPECT_EQ(store_.get_task("t-1")->failure_reason, "");
    EXPECT_FALSE(tab().run_active());
    EXPECT_TRUE(tab().button("start_auto_invoice")->isEnabled());
    expect_no_message_left();
}

// Quantity 160 stays fixed and the other figures follow from it: a total of 60 gives a price of
// 0.375, a price of 0.5 gives 80, and an amount of 72 gives 0.45.
TEST_F(TasksSectionTest, TheEditorRecalculatesSavesForUploadAndReloads) {
    local_task("t1", "购方甲");
    open_window();
    when_shown<TaskEditorDialog>([this](TaskEditorDialog& editor) {
        EXPECT_EQ(to_utf8(editor.field("buyer_name")->text()), "购方甲");
        EXPECT_TRUE(editor.status_button("pending")->isChecked());
        // One row: a new total becomes its amount, the price follows.
        testing::commit_text(editor.field("total_amount"), std::string("60"));
        EXPECT_EQ(editor.rows().front().amount, "60");
        EXPECT_EQ(editor.rows().front().unit_price, "0.375");

        // The item button works on the focused row, so the line has to be focused before it is
        // pressed.
        ASSERT_TRUE(testing::focus_row_with(editor.item_table(), "蔬菜"));
        // Prepared before the button is pressed, because the item dialog opens its own event loop
        // inside the editor's.
        when_shown<TaskItemDialog>([](TaskItemDialog& item) {
            testing::commit_text(item.field("unit_price"), std::string("0.5"));
            EXPECT_EQ(to_utf8(item.field("amount")->text()), "80");
            testing::commit_text(item.field("amount"), std::string("72"));
            EXPECT_EQ(to_utf8(item.field("unit_price")->text()), "0.45");
            testing::commit_text(item.field("product_name"), std::string("有机蔬菜"));
            item.save_button()->click();
        });
        // Blocks until the item dialog is saved, so the checks that follow see the changed line.
        editor.edit_item_button()->click();
        EXPECT_EQ(editor.rows().front().product_name, "有机蔬菜");
        // The editor's total follows the edited line: the 60 typed earlier gives way to 72.
        EXPECT_EQ(to_utf8(editor.field("total_amount")->text()), "72");
        // The spaces around the address are typed on purpose: the stored address must come without
        // them.
        testing::commit_text(editor.field("buyer_email"), std::string(" new@example.com "));
        editor.save_button()->click();
    });
    tab().open_task_editor("t1");

    const model::InvoiceTask saved = *store_.get_task("t1");
    EXPECT_EQ(saved.buyer_email, "new@example.com");
    EXPECT_EQ(saved.total_amount, "72");
    ASSERT_EQ(saved.items.size(), 1U);
    EXPECT_EQ(saved.items[0].product_name, "有机蔬菜");
    EXPECT_EQ(saved.items[0].unit_price, "0.45");
    // Marks the edit as still to be uploaded. The status stays pending, so editing does not take
    // the task out of the next run.
    EXPECT_EQ(saved.sync_status, "pending_edit_sync");
    EXPECT_EQ(saved.status, "pending");
    EXPECT_EQ(result_syncs_, 1);
    EXPECT_EQ(listed().front()[6], "new@example.com");

    // Without a named line nothing is saved and the editor stays.
    when_shown<TaskEditorDialog>([this](TaskEditorDialog& editor) {
        when_shown<TaskItemDialog>([](TaskItemDialog& item) {
            // A name of spaces alone counts as no name, so the item no longer makes a usable line.
            testing::commit_text(item.field("product_name"), std::string(" "));
            item.save_button()->click();
        });
        ASSERT_TRUE(testing::focus_row_with(editor.item_table(), "有机蔬菜"));
        editor.edit_item_button()->click();
        // The refusal is met when the whole task is saved, and the editor must stay open so that
        // the other entries are not lost.
        editor.save_button()->click();
        EXPECT_TRUE(editor.isVisible());
        // The editor stays open after the refused save, so it has to be closed here for
        // open_task_editor() to return.
        editor.reject();
    });
    tab().open_task_editor("t1");
    const auto refusal = next_message();
    EXPECT_EQ(refusal.title, "商品明细为空");
    // The stored line still has its earlier name: the emptied one did not get past the editor.
    EXPECT_EQ(store_.get_task("t1")->items[0].product_name, "有机蔬菜");
}

TEST_F(TasksSectionTest, AHeldTaskIsCompletedWithTheNumberFoundOrReleasedAfterConfirming) {
    held_task("t-held", "购方乙");
    held_task("t-other", "购方丙");
    open_window();
    when_shown<TaskEditorDialog>([this](TaskEditorDialog& editor) {
        // The button exists for a held task; ASSERT keeps the next line from clicking through a
        // null pointer.
        ASSERT_NE(editor.held_issued_button(), nullptr);
        editor.held_issued_button()->click();
        // Pressed without a number, the button explains what is missing and the editor remains
        // open for the second try.
        EXPECT_EQ(next_message().title, "缺少发票号码");
        testing::commit_text(editor.held_number_field(), std::string("26342000002239653842"));
        editor.held_issued_button()->click();
    });
    tab().open_task_editor("t-held");
    testing::process_events();
    EXPECT_EQ(store_.get_task("t-held")->status, "success");
    EXPECT_EQ(store_.get_task("t-held")->invoice_number, "26342000002239653842");
    EXPECT_TRUE(logged_line("[购方乙] 已按税局核实结果标记开票成功 #26342000002239653842"));
    // The result is uploaded, since the service has to hear of the invoice as after a run.
    EXPECT_EQ(result_syncs_, 1);

    // The first press is answered no and must leave the editor open, the second is answered yes
    // and releases the task.
    prompts_.yes_no_answers = {false, true};
    when_shown<TaskEditorDialog>([](TaskEditorDialog& editor) {
        editor.held_release_button()->click();
        EXPECT_TRUE(editor.isVisible());
        editor.held_release_button()->click();
    });
    tab().open_task_editor("t-other");
    testing::process_events();
    ASSERT_EQ(prompts_.asked.size(), 2U);
    EXPECT_EQ(prompts_.asked[0].title, "确认未开具");
    EXPECT_FALSE(store_.get_task("t-other")->held());
    // The first task was completed above, so the released one is the single task the next run will
    // find.
    EXPECT_EQ(store_.list_pending_tasks().size(), 1U);
    EXPECT_TRUE(logged_line("[购方丙] 已确认税局未开具，该任务将在下次自动开票时重新开具"));
    EXPECT_EQ(listed().front()[1], "等待开票");
}

TEST_F(TasksSectionTest, QueueMessagesAddressedToTheSectionAreLoggedAndShown) {
    store_.save_email_config("official", "", "", "", "", true);
    open_window();
    // Added after the window was opened, so it can reach the list only through a reload caused by
    // the messages below.
    local_task("t-new", "购方甲");
    auto& queue = app_->ui_queue();
    queue.post(sync::UiMessageKind::task_new, sync::UiRecord{{"task_id", "t-new"}});
    // Four tasks were pulled and two of them are new: the log line reports the two.
    queue.post(sync::UiMessageKind::waiting_tasks_pulled,
               sync::UiRecord{{"count", "4"}, {"new_count", "2"}});
    queue.post(sync::UiMessageKind::task_synced, std::string("t-old"));
    // Stored before the message is posted, because the label is refreshed from this setting when
    // the upload is announced.
    store_.set_setting("official_email_remaining_count", "7");
    queue.post(sync::UiMessageKind::official_email_uploaded, std::string("t-old"));
    // Empties the queue at once instead of waiting for the window to get to it.
    app_->process_ui_queue();
    testing::process_events();
    EXPECT_EQ(listed().size(), 1U);
    const auto lines = log_lines();
    // The whole log is compared, so the order of the messages is kept and each leaves exactly one
    // line.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"[09:41:07] 新任务已从审核同步到本地",
                                        "[09:41:07] 已自动同步新开票任务 2 条",
                                        "[09:41:07] 任务数据已同步到云端: t-old",
                                        "[09:41:07] 官方代发PDF已上传并进入邮件发送队列: t-old"}));
    EXPECT_EQ(to_utf8(tab().official_email_label()->text()),
              "官方代发：剩余 7 封，待上传 0，上传中 0，待发送 0");
}

TEST_F(TasksSectionTest, TheRunLogKeepsItsLastLinesOnScreenAndAllOfThemInTheLogFile) {
    // Room for 6000 entries, more than the 5100 written here, so the buffer itself drops none of
    // them.
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(6000);
    // The default logger is shared by the whole process, so it is put back below, before the first
    // ASSERT that could leave the test early.
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
    open_window();
    for (int line = 0; line < 5100; ++line) tab().log("第 " + std::to_string(line) + " 行");
    testing::process_events();
    spdlog::set_default_logger(previous);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 5000U);
    EXPECT_EQ(lines.front(), "[09:41:07] 第 100 行");
    EXPECT_EQ(lines.back(), "[09:41:07] 第 5099 行");
    int in_file = 0;
    for (const std::string& written : sink->last_formatted()) {
        // The prefix and the beginning of the test's own text are matched together, so other lines
        // logged meanwhile are not counted.
        in_file += written.find("run log: 第 ") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(in_file, 5100);
}

TEST_F(TasksSectionTest, TheWindowsTaskLogReachesTheRunLogFromAnyThread) {
    open_window();
    // The thread gets its own handle on the log and is joined before the events run, so the line
    // has been handed over by the time the next statement delivers it to the widget.
    std::thread([log = app_->task_log()] { log->write("发票PDF清理完成：删除 2 个"); }).join();
    testing::process_events();
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[09:41:07] 发票PDF清理完成：删除 2 个"});
}

TEST_F(TasksSectionTest, TheOldBrowserDialogOffersBothWaysAndClosingMeansExit) {
    open_window();
    when_shown<OldBrowserDialog>([](OldBrowserDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("浏览器版本较老"));
        EXPECT_EQ(dialog.size(), QSize(480, 180));
        // The dialog must open on the screen, with neither its left nor its top edge cut off.
        EXPECT_GE(dialog.pos().x(), 0);
        EXPECT_GE(dialog.pos().y(), 0);
        // The way out stands to the left of the forced attempt.
        EXPECT_LT(dialog.exit_button()->x(), dialog.force_button()->x());
        EXPECT_EQ(style_of(dialog.force_button()), styles::PRIMARY_BUTTON);
        // Closes the dialog without either button, which must count as leaving.
        dialog.close();
    });
    // ask() blocks until the prepared action has ended the dialog, and returns true only for the
    // forced attempt.
    EXPECT_FALSE(OldBrowserDialog::ask(&tab(), taxsite::OLD_BROWSER_WARNING_MESSAGE));
    when_shown<OldBrowserDialog>([](OldBrowserDialog& dialog) { dialog.force_button()->click(); });
    EXPECT_TRUE(OldBrowserDialog::ask(&tab(), taxsite::OLD_BROWSER_WARNING_MESSAGE));
    when_shown<OldBrowserDialog>([](OldBrowserDialog& dialog) { dialog.exit_button()->click(); });
    EXPECT_FALSE(OldBrowserDialog::ask(&tab(), taxsite::OLD_BROWSER_WARNING_MESSAGE));
}

}  // namespace
}  // namespace kestrova::ui

namespace kestrova::ui {
namespace {

// The look-up of held tasks from the section: its button and setting, the held row's actions, and
// the pick among candidates; the look-up itself runs like a run and ends as one.
TEST_F(TasksSectionTest, HeldTasksAreLookedUpReleasedOnlyByTheMerchantAndPicked) {
    // No tax-site address is known: every look-up ends before the browser.
    use_fake_browser();
    // With the regions call failing, no address can be fetched either, so each look-up ends with
    // the same notice. That notice is used below as the sign that a look-up was started.
    sandbox_.add_fault({{"kind", "json_error"},
                        {"path", "/api/client/tax-regions/"},
                        {"json", {{"message", "地区服务不可用"}}}});
    held_task("t-held", "购方乙");
    local_task("t-pending", "购方丙");
    // Records each offer that reached the picker. An empty answer stands for a dialog closed
    // without a pick.
    std::vector<std::string> offered;
    std::optional<std::string> answer;
    // Takes the place of the real dialog. It holds the answer by reference, so setting it later
    // changes what the next offer returns.
    tasks_environment().pick_candidate = [&](QWidget*, const issuing::HeldTaskCandidates& offer) {
        offered.push_back(offer.task_id);
        return answer;
    };
    open_window();

    // The setting is kept with the others.
    ASSERT_NE(tab().held_check_setting(), nullptr);
    // Off until the merchant switches it on; the click is then saved at once as "1".
    EXPECT_FALSE(tab().check_held_before_run());
    tab().held_check_setting()->setChecked(true);
    EXPECT_EQ(store_.get_setting("auto_invoice.check_held_before_run", ""), "1");

    // Only a held row offers the actions.
    EXPECT_EQ(tab().held_task_menu("t-pending"), nullptr);
    QMenu* menu = tab().held_task_menu("t-held");
    ASSERT_NE(menu, nullptr);
    // Found by their text, so the check on the two actions does not depend on their order in the
    // menu.
    std::map<std::string, QAction*> actions;
    for (QAction* action : menu->actions()) actions[to_utf8(action->text())] = action;
    ASSERT_EQ(actions.size(), 2U);
    ASSERT_TRUE(actions.contains("核实开票结果"));
    ASSERT_TRUE(actions.contains("确认未开具，重新排队"));

    // The look-up goes like a run: without the site's address it ends with the run's notice and
    // leaves the task held.
    click("check_held_tasks");
    // Checked before the look-up has ended: the button is blocked while one is under way, as for a
    // run.
    EXPECT_FALSE(tab().button("check_held_tasks")->isEnabled());
    expect_message("warning", "未设置", "请先在「设置」Tab 中选择省份和税局网址");
    settle();
    EXPECT_TRUE(tab().button("check_held_tasks")->isEnabled());
    EXPECT_TRUE(store_.get_task("t-held")->held());

    // A candidate offer: closed without a pick, nothing happens; a pick is looked up again.
    const issuing::HeldTaskCandidates offer{
        "t-held",
        "购方乙",
        {{"26342000002239653842", "2026-07-15 10:04:05", "51.85", ""},
         {"26342000002239653843", "2026-07-15 10:05:06", "51.85", "t-pending"}}};
    // The answer is still empty here, so the offer is shown and nothing follows from it.
    tab().offer_candidate_pick(offer);
    settle();
    EXPECT_EQ(offered, std::vector<std::string>{"t-held"});
    answer = "26342000002239653842";
    // Now a number is returned. The notice that follows comes from the new look-up, and since that
    // one cannot reach the site, the task stays held.
    tab().offer_candidate_pick(offer);
    expect_message("warning", "未设置", "请先在「设置」Tab 中选择省份和税局网址");
    settle();
    EXPECT_TRUE(store_.get_task("t-held")->held());

    // The release asks first; a no keeps the hold.
    prompts_.yes_no_answers = {false, true};
    actions.at("确认未开具，重新排队")->trigger();
    EXPECT_TRUE(store_.get_task("t-held")->held());
    // The menu is asked for again, and the second entry is the release.
    tab().held_task_menu("t-held")->actions().at(1)->trigger();
    ASSERT_EQ(prompts_.asked.size(), 2U);
    EXPECT_EQ(prompts_.asked[0].title, "确认未开具");
    EXPECT_FALSE(store_.get_task("t-held")->held());
    settle();
    EXPECT_TRUE(logged_line("[购方乙] 已确认税局未开具，该任务将在下次自动开票时重新开具"));
    // Once released, the row is an ordinary waiting one and offers no menu.
    EXPECT_EQ(tab().held_task_menu("t-held"), nullptr);
    expect_no_message_left();
}

TEST(CandidatePickDialog, ListsTheCandidatesAndPicksOnlyAnUnclaimedOne) {
    // Qt needs an application object before the first widget is created, and this test has no
    // fixture to provide one.
    testing::ensure_application();
    // The offer belongs to t1, and its three candidates are the three cases: claimed by nobody,
    // claimed by t2, and claimed by t1 itself.
    const issuing::HeldTaskCandidates offer{
        "t1",
        "购方乙",
        {{"26342000002239653842", "2026-07-15 10:04:05", "51.85", ""},
         {"26342000002239653843", "2026-07-15 10:05:06", "51.85", "t2"},
         {"26342000002239653844", "2026-07-15 10:06:07", "51.85", "t1"}}};
    CandidatePickDialog dialog(offer);
    QTreeWidget* table = dialog.table();
    ASSERT_EQ(table->topLevelItemCount(), 3);
    EXPECT_EQ(to_utf8(table->topLevelItem(1)->text(0)), "26342000002239653843");
    EXPECT_EQ(to_utf8(table->topLevelItem(1)->text(1)), "2026-07-15 10:05:06");
    EXPECT_EQ(to_utf8(table->topLevelItem(1)->text(2)), "51.85");
    EXPECT_EQ(to_utf8(table->topLevelItem(1)->text(3)), "已由其他任务登记");
    // Another task's invoice cannot be picked; the task's own claim can.
    EXPECT_FALSE(table->topLevelItem(1)->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(table->topLevelItem(2)->flags() & Qt::ItemIsSelectable);
    // Nothing is selected when the dialog opens, so there is nothing to confirm yet.
    EXPECT_FALSE(dialog.pick_button()->isEnabled());
    table->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(dialog.pick_button()->isEnabled());
    // Selecting is not picking: the result stays empty until the button is pressed, so a dialog
    // closed now would return no number.
    EXPECT_EQ(dialog.picked(), std::nullopt);
    dialog.pick_button()->click();
    EXPECT_EQ(dialog.picked(), std::optional<std::string>("26342000002239653842"));
}

}  // namespace
}  // namespace kestrova::ui
