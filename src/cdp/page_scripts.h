#pragma once

#include <string>
#include <string_view>

namespace kestrova::cdp {

// The shared page-side helper module (scripts/dom.js): a function expression that returns the
// helpers (visibility rules, synthetic clicks, locator evaluation).
std::string_view dom_helpers_source();

// A page expression that runs body (a function body) with the helpers bound to K and evaluates to
// its return value: with_dom_helpers("return K.isVisible(document.body);").
std::string with_dom_helpers(std::string_view body);

// A function declaration for Runtime.callFunctionOn: body sees the helpers as K, the element as
// `this` and the call's arguments as `args`.
std::string element_function(std::string_view body);

}  // namespace kestrova::cdp
