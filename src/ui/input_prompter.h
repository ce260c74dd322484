#pragma once

#include <optional>
#include <string>

class QWidget;

namespace kestrova::ui {

// The small prompts of the client behind one seam, so that tests answer them. Nothing means the
// user cancelled.
class InputPrompter {
  public:
    virtual ~InputPrompter() = default;
    virtual std::optional<std::string> ask_text(QWidget* parent, const std::string& title,
                                                const std::string& label,
                                                const std::string& initial) = 0;
    virtual std::optional<int> ask_integer(QWidget* parent, const std::string& title,
                                           const std::string& label, int initial, int minimum,
                                           int maximum) = 0;
};

// The toolkit's standard prompts.
class DialogPrompter final : public InputPrompter {
  public:
    std::optional<std::string> ask_text(QWidget* parent, const std::string& title,
                                        const std::string& label,
                                        const std::string& initial) override;
    std::optional<int> ask_integer(QWidget* parent, const std::string& title,
                                   const std::string& label, int initial, int minimum,
                                   int maximum) override;
};

}  // namespace kestrova::ui
