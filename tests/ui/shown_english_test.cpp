// The English check itself: it must find libcurl's and the DevTools layer's words in a Chinese
// sentence, and must not take the values a Chinese text carries (addresses, tax ids, file names,
// the product names the texts use) for English.
#include <algorithm>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "qt_test_support.h"
#include "shown_english.h"

namespace kestrova::ui::testing {
namespace {

using Words = std::vector<std::string>;

// The raw string goes straight to english_words, which strips no markup: in the HTML case "html"
// and "body" are found once each, because the closing tags form the tokens "/body" and "/html",
// and a slash makes a value. In the protocol case "Target.getTargetInfo" is skipped for its inner
// dot, while the later "Target" counts.
TEST(ShownEnglishTest, FindsEnglishWordsButNotValues) {
    struct Case {
        const char* text;
        Words english;
    };
    const Case cases[] = {
        {"刷新失败: 网络连接失败: Operation timed out", {"Operation", "timed", "out"}},
        {"Protocol error (Target.getTargetInfo): Target closed",
         {"Protocol", "error", "Target", "closed"}},
        {"Could not resolve host: api.kestrova.cn", {"Could", "not", "resolve", "host"}},
        {"OK", {"OK"}},
        {"Cancel", {"Cancel"}},
        {"<html><body>Bad Gateway</body></html>", {"html", "body", "Bad", "Gateway"}},
        {"● 服务器正常", {}},
        {"发件邮箱 demo@mail.kestrova.test 已保存", {}},
        {"纳税人识别号 91310000MA1MY0001A", {}},
        {"已保存 上海明远贸易有限公司_26342000002239653841.pdf", {}},
        {"SMTP端口应为 1 到 65535 之间的整数", {}},
        {"已自动改用 微软 Edge 浏览器。", {}},
        {"导出 Excel 文件，附 PDF", {}},
        {"⌨️ 按 TAB 键触发税局自动反推单价...", {}},
        {"请先在「设置」Tab 中选择省份和税局网址", {}},
        {"商品编码 *信息技术服务*A，规格 Φ12", {}},
        {"税局网址 https://etax.anhui.chinatax.gov.cn/ 已同步", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(english_words(c.text), c.english) << c.text;
}

// The dialog is never shown, which proves that shown_texts does not depend on an open window.
TEST(ShownEnglishTest, ReadsWhatAWindowShowsAndSkipsWhatIsHidden) {
    ensure_application();
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("确认"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* rich = new QLabel(QStringLiteral("<b>购方名称</b> <span style='color:red'>*</span>"));
    auto* hidden = new QLabel(QStringLiteral("Hidden detail"));
    // Needs the explicit hide(): a child that was merely not shown yet counts as visible to its
    // dialog.
    hidden->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    // A fixed caption keeps the expected text independent of the platform's or a translation's own
    // label for Ok.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Save"));
    layout->addWidget(rich);
    layout->addWidget(hidden);
    layout->addWidget(buttons);

    std::vector<std::string> texts = shown_texts(dialog);
    // Sorting frees the check from the order of the widgets. ASCII bytes sort before those of
    // Chinese characters, so "Save" comes first.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Save", "确认", "购方名称 *"}));
    const std::vector<EnglishText> english = english_texts(texts);
    ASSERT_EQ(english.size(), 1U);
    EXPECT_EQ(english.front().text, "Save");
    EXPECT_EQ(english.front().words, Words{"Save"});
    EXPECT_EQ(english_in(dialog), "«Save» (Save)\n");
}

}  // namespace
}  // namespace kestrova::ui::testing
