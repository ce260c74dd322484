#include "cdp/page_scripts.h"

namespace kestrova::cdp {

namespace scripts {
extern const std::string_view dom;
}

std::string_view dom_helpers_source() { return scripts::dom; }

std::string with_dom_helpers(std::string_view body) {
    std::string script = "((K) => {\n";
    script += body;
    script += "\n})((";
    script += scripts::dom;
    script += ")())";
    return script;
}

std::string element_function(std::string_view body) {
    std::string script = "function(...args) {\nconst K = (";
    script += scripts::dom;
    script += ")();\n";
    script += body;
    script += "\n}";
    return script;
}

}  // namespace kestrova::cdp
