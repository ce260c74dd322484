#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The page-side helpers are installed once per document and execution context, under a global
// whose name carries a digest of their source, and every operation calls into them with a short
// script. A document that lacks them (new before the tab asked for them, or a frame of another
// session) answers MISSING_HELPERS, and the library installs them there and calls again.
namespace kestrova::cdp {

// A module of page functions beside the DOM helpers: a function expression that receives the DOM
// helpers (K) and returns an object of functions. Scripts reach it as M.<name>.
struct PageModule {
    std::string name;
    std::string_view source;
};

// The shared DOM helper module (scripts/dom.js): visibility rules, synthetic clicks, locators.
std::string_view dom_helpers_source();

// The thrown text by which a call reports that its document has no helpers yet.
inline constexpr std::string_view MISSING_HELPERS = "KESTROVA_NO_HELPERS";

// One installed set of helpers: the DOM helpers and the modules, in that order.
class PageHelpers {
  public:
    explicit PageHelpers(std::vector<PageModule> modules = {});

    const std::vector<PageModule>& modules() const { return modules_; }
    // "__kestrova_<digest>": changes whenever any module's source does.
    const std::string& global_name() const { return global_name_; }
    // An expression that installs the helpers in the current global and evaluates to true.
    const std::string& installer() const { return installer_; }

    // A page expression that runs body (a function body) with the helpers as K and M and the
    // arguments (a JSON array) as args, and evaluates to what it returns.
    std::string call_expression(std::string_view body, const nlohmann::json& args) const;
    // A function declaration for Runtime.callFunctionOn: body sees K, M, the element as `this` and
    // the call's arguments as args.
    std::string call_function(std::string_view body) const;

  private:
    std::vector<PageModule> modules_;
    std::string global_name_;
    std::string installer_;
};

// Whether an exception text of a page call says the helpers were missing.
bool reports_missing_helpers(std::string_view exception_text);

}  // namespace kestrova::cdp
