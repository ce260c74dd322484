/*
 * Collects the texts a Qt window shows and picks out the Latin-letter words that are neither
 * values nor allowed names. shown_texts gathers the strings from the widgets, english_words cuts
 * each into tokens and filters them, and english_texts and english_in report the texts that still
 * have words left. The scan works on UTF-8 bytes: the bytes of a Chinese character lie outside
 * ASCII, so they end a token without any decoding.
 */
#include "shown_english.h"

#include <algorithm>
#include <array>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocumentFragment>
#include <QWidget>

namespace kestrova::ui::testing {

namespace {

// Names, units and keys the merchant's texts use in Latin letters on purpose ("按 TAB 键",
// "请先在「设置」Tab 中选择省份和税局网址").
constexpr std::array<std::string_view, 18> ALLOWED = {
    "PDF",  "SMTP",  "Excel",   "AI",       "QR", "Edge", "ID", "SSL", "TLS",
    "HTTP", "HTTPS", "Windows", "Kestrova", "KB", "MB",   "GB", "TAB", "Tab"};

// Explicit ranges keep the result independent of the locale and of whether char is signed, so no
// byte of a multibyte character passes as a letter.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The ASCII characters a word or a value is made of; everything else (blanks, Chinese text and
// punctuation, brackets, quotes) ends it.
bool is_word_char(char c) {
    return is_letter(c) || is_digit(c) ||
           std::string_view("@._-/\\:%+#").find(c) != std::string_view::npos;
}

// A number with letters (a tax id, "Φ12"), an address, a path or a host name.
bool is_value(std::string_view token) {
    // One digit anywhere makes the whole token a value, as in "91310000MA1MY0001A".
    if (std::any_of(token.begin(), token.end(), is_digit)) return true;
    if (token.find_first_of("@/\\_") != std::string_view::npos) return true;
    for (std::size_t at = token.find('.'); at != std::string_view::npos;
         at = token.find('.', at + 1)) {
        // A dot counts only between two letters: "api.kestrova.cn" is a value, while "closed." at
        // the end of a sentence is still a word.
        if (at > 0 && at + 1 < token.size() && is_letter(token[at - 1]) &&
            is_letter(token[at + 1])) {
            return true;
        }
    }
    return false;
}

// The longest runs of characters that belong together, in order.
std::vector<std::string_view> runs_of(std::string_view text, bool (*belongs)(char)) {
    // The views point into text, so it must outlive the result.
    std::vector<std::string_view> runs;
    for (std::size_t at = 0; at < text.size();) {
        if (!belongs(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && belongs(text[end])) ++end;
        runs.push_back(text.substr(at, end - at));
        at = end;
    }
    return runs;
}

// Markup is removed only from text Qt takes for rich text; anything else is passed on unchanged.
std::string plain(const QString& text) {
    const QString shown =
        Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    return shown.toUtf8().toStdString();
}

void add(std::vector<std::string>& texts, const QString& text) {
    if (!text.trimmed().isEmpty()) texts.push_back(plain(text));
}

}  // namespace

std::vector<std::string> english_words(std::string_view text) {
    std::vector<std::string> words;
    for (const std::string_view token : runs_of(text, is_word_char)) {
        // The token is judged before it is split; otherwise an address would fall apart into
        // words. A token such as "timed-out" passes and gives two words.
        if (is_value(token)) continue;
        for (const std::string_view word : runs_of(token, is_letter)) {
            if (word.size() < 2) continue;
            // The comparison is exact and case-sensitive: "Tab" and "TAB" pass, "tab" is reported.
            if (std::find(ALLOWED.begin(), ALLOWED.end(), word) != ALLOWED.end()) continue;
            words.emplace_back(word);
        }
    }
    return words;
}

std::vector<std::string> shown_texts(const QWidget& window) {
    std::vector<std::string> texts;
    add(texts, window.windowTitle());
    if (const auto* box = qobject_cast<const QMessageBox*>(&window)) {
        add(texts, box->text());
        add(texts, box->informativeText());
    }
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // Asks whether the widget would show if the window did, so a window that was never opened
        // can be read too. Children of a hidden widget are skipped with it.
        if (!widget->isVisibleTo(&window)) continue;
        // Other widget types add nothing, so what a user typed into an edit field is not reported.
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            add(texts, label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            add(texts, button->text());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            add(texts, group->title());
        }
    }
    return texts;
}

std::vector<std::string> visible_texts() {
    std::vector<std::string> texts;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        // Here the window itself must be on screen, unlike in shown_texts.
        if (!window->isVisible()) continue;
        std::vector<std::string> shown = shown_texts(*window);
        texts.insert(texts.end(), shown.begin(), shown.end());
    }
    return texts;
}

std::vector<EnglishText> english_texts(const std::vector<std::string>& texts) {
    std::vector<EnglishText> found;
    for (const std::string& text : texts) {
        if (auto words = english_words(text); !words.empty()) {
            found.push_back({text, std::move(words)});
        }
    }
    return found;
}

// A text "Bad Gateway" gives the line «Bad Gateway» (Bad, Gateway), so a test can compare the
// result with an empty string and print it on failure.
std::string english_in(const QWidget& window) {
    std::string listing;
    for (const auto& [text, words] : english_texts(shown_texts(window))) {
        listing += "«" + text + "» (";
        for (std::size_t index = 0; index < words.size(); ++index) {
            listing += (index == 0 ? "" : ", ") + words[index];
        }
        listing += ")\n";
    }
    return listing;
}

}  // namespace kestrova::ui::testing
