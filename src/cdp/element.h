#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cdp/locator.h"

namespace kestrova::cdp {

class Tab;

// The synthetic clicks of the page-side helpers: dispatched page events, not real input.
enum class SyntheticClick {
    Full,           // pointerover ... click, with the element's own click in the middle
    Short,          // pointerdown, mousedown, own click, pointerup, mouseup, click
    ShortCheckbox,  // the short click aimed near the box's left edge
    EventsOnly,     // the events of a click without the element's own click
    Option,         // drop-down options: only when the option is what sits at its centre
};

// A handle of one element of a tab's document. Every operation fails with ElementDetachedError once
// the element has left the document or the document is gone (navigation); handles are never
// re-resolved behind the caller's back. Copies share the handle; the browser is told to drop it,
// without waiting for its answer, when the last copy goes.
class Element {
  public:
    Element(std::shared_ptr<Tab> tab, std::string object_id, std::string session_id);

    // Real mouse events at the centre of the element's box, after scrolling it into view. Throws
    // CdpError when the element has no visible box, ElementCoveredError (naming what covers it)
    // when another element is the topmost one at that point.
    void click();
    // The element's own click() in the page.
    void click_by_script();
    // False when the variant's precondition fails (an option that is covered).
    bool synthetic_click(SyntheticClick variant);
    // Focuses the element and inserts the text as typed input (input events fire); clear first
    // replaces the current content.
    void type(const std::string& text, bool clear_first = false);
    void clear();
    void hover();
    void scroll_into_view();

    std::string text();
    std::string value();
    std::string attribute(const std::string& name);
    bool is_displayed();

    std::optional<Element> next_sibling();
    std::optional<Element> parent();
    // The index-th element after this one in document order (not inside it) that matches, waiting
    // up to the time-out for it.
    std::optional<Element> following(
        const Locator& locator, std::size_t index = 0,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
    std::vector<Element> all_following(const Locator& locator);
    std::optional<Element> descendant(
        const Locator& locator, std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

    const std::string& object_id() const { return handle_->object_id; }

  private:
    struct Handle {
        Handle(std::shared_ptr<Tab> owner, std::string object, std::string session)
            : tab(std::move(owner)), object_id(std::move(object)), session_id(std::move(session)) {}
        ~Handle();
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        std::shared_ptr<Tab> tab;
        std::string object_id;
        std::string session_id;
    };

    struct Box {
        bool visible = false;
        double x = 0, y = 0, width = 0, height = 0;
        bool topmost = false;
        std::string covered_by;
    };
    Box scrolled_box();
    void press_backspace();

    Tab& tab() const { return *handle_->tab; }
    nlohmann::json call(std::string_view body, const nlohmann::json& args, bool by_value) const;

    std::shared_ptr<const Handle> handle_;
};

}  // namespace kestrova::cdp
