#include "cdp/element.h"

#include "cdp/errors.h"
#include "cdp/tab.h"

namespace kestrova::cdp {

namespace {

const char* variant_call(SyntheticClick variant) {
    switch (variant) {
        case SyntheticClick::Full:
            return "return K.userClick(K.ensureAttached(this), 'full');";
        case SyntheticClick::Short:
            return "return K.userClick(K.ensureAttached(this), 'short');";
        case SyntheticClick::ShortCheckbox:
            return "return K.userClick(K.ensureAttached(this), 'short', {checkbox: true});";
        case SyntheticClick::EventsOnly:
            return "return K.userClick(K.ensureAttached(this), 'events');";
        case SyntheticClick::Option:
            return "return K.optionClick(K.ensureAttached(this));";
    }
    return "return false;";
}

}  // namespace

Element::Handle::~Handle() {
    try {
        tab->release_object(object_id, session_id);
    } catch (const std::exception&) {
        // Nothing to release on a connection that is gone.
    }
}

Element::Element(std::shared_ptr<Tab> tab, std::string object_id, std::string session_id)
    : handle_(std::make_shared<const Handle>(std::move(tab), std::move(object_id),
                                             std::move(session_id))) {}

nlohmann::json Element::call(std::string_view body, const nlohmann::json& args,
                             bool by_value) const {
    return tab().call_on_element(handle_->object_id, handle_->session_id, body, args, by_value);
}

Element::Box Element::scrolled_box() {
    const auto box = call(
        "K.ensureAttached(this).scrollIntoView({block: 'center', inline: 'nearest'}); "
        "return Object.assign(K.box(this), K.hitTest(this));",
        nlohmann::json::array(), true);
    return {box.value("visible", false),
            box.value("x", 0.0),
            box.value("y", 0.0),
            box.value("width", 0.0),
            box.value("height", 0.0),
            box.value("topmost", false),
            box.value("covered_by", std::string())};
}

void Element::click() {
    auto box = scrolled_box();
    if (!box.visible) throw CdpError("element is not displayed; it cannot be clicked");
    // The mouse goes where the element is, not to the element: what lies on top would get it.
    if (!box.topmost && tab().clear_cover()) box = scrolled_box();
    if (!box.topmost) throw ElementCoveredError(box.covered_by);
    tab().mouse_click(box.x + box.width / 2, box.y + box.height / 2);
}

void Element::click_by_script() {
    call("K.ensureAttached(this).click(); return true;", nlohmann::json::array(), true);
}

bool Element::synthetic_click(SyntheticClick variant) {
    return call(variant_call(variant), nlohmann::json::array(), true).get<bool>();
}

void Element::press_backspace() { tab().press_backspace(); }

void Element::type(const std::string& text, bool clear_first) {
    const bool selected =
        call("return K.prepareTyping(this, args[0]);", nlohmann::json::array({clear_first}), true)
            .get<bool>();
    if (selected) press_backspace();
    tab().insert_text(text);
}

void Element::clear() { type("", true); }

void Element::hover() {
    const auto box = scrolled_box();
    if (!box.visible) throw CdpError("element is not displayed; it cannot be hovered");
    tab().mouse_move(box.x + box.width / 2, box.y + box.height / 2);
}

void Element::scroll_into_view() { scrolled_box(); }

std::string Element::text() {
    return call("return K.elementText(this);", nlohmann::json::array(), true).get<std::string>();
}

std::string Element::value() {
    return call("K.ensureAttached(this); return this.value == null ? '' : String(this.value);",
                nlohmann::json::array(), true)
        .get<std::string>();
}

std::string Element::attribute(const std::string& name) {
    const auto value = call("return K.ensureAttached(this).getAttribute(args[0]);",
                            nlohmann::json::array({name}), true);
    return value.is_string() ? value.get<std::string>() : std::string();
}

bool Element::is_displayed() {
    return call("return K.isVisible(K.ensureAttached(this));", nlohmann::json::array(), true)
        .get<bool>();
}

std::optional<Element> Element::next_sibling() {
    return tab().element_from(
        call("return K.ensureAttached(this).nextElementSibling;", nlohmann::json::array(), false),
        handle_->session_id);
}

std::optional<Element> Element::parent() {
    return tab().element_from(
        call("return K.ensureAttached(this).parentElement;", nlohmann::json::array(), false),
        handle_->session_id);
}

std::optional<Element> Element::following(const Locator& locator, std::size_t index,
                                          std::chrono::milliseconds timeout) {
    return tab().wait_for(locator, this, "following", index, false, timeout);
}

std::vector<Element> Element::all_following(const Locator& locator) {
    const auto args = nlohmann::json::array({nlohmann::json(locator)});
    return tab().elements_from_array(
        call("return K.related(args[0], K.ensureAttached(this), 'following');", args, false),
        handle_->session_id);
}

std::optional<Element> Element::descendant(const Locator& locator,
                                           std::chrono::milliseconds timeout) {
    return tab().wait_for(locator, this, "descendant", 0, false, timeout);
}

}  // namespace kestrova::cdp
