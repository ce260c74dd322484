#pragma once

#include <string>
#include <string_view>
#include <vector>

class QWidget;

// What the merchant reads on screen, and the English in it: the check that every box, label and
// status line speaks Chinese.
namespace kestrova::ui::testing {

// The English words of a shown text: runs of two or more Latin letters, except inside values (a
// word with a digit, an address, a file or host name) and the few names the client's own texts
// use as they are ("PDF", "SMTP", "Excel", "Edge", ...).
std::vector<std::string> english_words(std::string_view text);

// The texts of the window and of everything in it that is not hidden: its title, labels (rich
// text as the plain text it shows), buttons, group titles and, for a message box, its text.
std::vector<std::string> shown_texts(const QWidget& window);

// shown_texts of every visible window of the application.
std::vector<std::string> visible_texts();

struct EnglishText {
    std::string text;
    std::vector<std::string> words;
};
// The texts among those given that hold English words.
std::vector<EnglishText> english_texts(const std::vector<std::string>& texts);
// The English texts of the window, one "«text» (words)" per line; empty when there are none.
std::string english_in(const QWidget& window);

}  // namespace kestrova::ui::testing
