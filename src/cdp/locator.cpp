#include "cdp/locator.h"

namespace kestrova::cdp {

namespace {

const char* kind_name(Locator::Kind kind) {
    switch (kind) {
        case Locator::Kind::TextContains:
            return "text_contains";
        case Locator::Kind::TextEquals:
            return "text_equals";
        case Locator::Kind::Css:
            return "css";
        case Locator::Kind::XPath:
            return "xpath";
        case Locator::Kind::Attribute:
            return "attribute";
        case Locator::Kind::Tag:
            return "tag";
        case Locator::Kind::Class:
            return "class";
    }
    return "css";
}

}  // namespace

std::string Locator::describe() const {
    switch (kind) {
        case Kind::TextContains:
            return "text contains \"" + value + "\"";
        case Kind::TextEquals:
            return "text equals \"" + value + "\"";
        case Kind::Css:
            return "css " + value;
        case Kind::XPath:
            return "xpath " + value;
        case Kind::Attribute:
            return "attribute " + attribute + "=\"" + value + "\"";
        case Kind::Tag:
            return "tag " + value;
        case Kind::Class:
            return "class " + value;
    }
    return value;
}

void to_json(nlohmann::json& out, const Locator& locator) {
    out = {
        {"kind", kind_name(locator.kind)}, {"value", locator.value}, {"name", locator.attribute}};
}

}  // namespace kestrova::cdp
