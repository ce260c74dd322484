#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::cdp {

// How to find elements. Text locators match the innermost elements whose text content contains
// (or, whitespace collapsed, equals) the text; CSS and XPath expressions are used verbatim.
struct Locator {
    enum class Kind { TextContains, TextEquals, Css, XPath, Attribute, Tag, Class };
    Kind kind = Kind::Css;
    std::string value;
    std::string attribute;  // only for Kind::Attribute

    static Locator text_contains(std::string text) {
        return {Kind::TextContains, std::move(text), {}};
    }
    static Locator text_equals(std::string text) { return {Kind::TextEquals, std::move(text), {}}; }
    static Locator css(std::string selector) { return {Kind::Css, std::move(selector), {}}; }
    static Locator xpath(std::string expression) {
        return {Kind::XPath, std::move(expression), {}};
    }
    static Locator attribute_equals(std::string name, std::string value) {
        return {Kind::Attribute, std::move(value), std::move(name)};
    }
    static Locator tag(std::string name) { return {Kind::Tag, std::move(name), {}}; }
    static Locator class_name(std::string name) { return {Kind::Class, std::move(name), {}}; }

    // For messages: "text contains \"发票业务\"", "xpath //div[...]".
    std::string describe() const;
};

// The page-side form read by the helper module.
void to_json(nlohmann::json& out, const Locator& locator);

}  // namespace kestrova::cdp
