#include "cdp/page_scripts.h"

#include <cstdint>

#include <fmt/format.h>

#include "core/json_fields.h"

namespace kestrova::cdp {

namespace scripts {
extern const std::string_view dom;
}

namespace {

// FNV-1a: a stable digest of the sources, so that helpers of another client version are never
// taken for these.
std::uint64_t digest(std::uint64_t hash, std::string_view text) {
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string js_string(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

}  // namespace

std::string_view dom_helpers_source() { return scripts::dom; }

PageHelpers::PageHelpers(std::vector<PageModule> modules) : modules_(std::move(modules)) {
    std::uint64_t hash = digest(14695981039346656037ULL, scripts::dom);
    for (const auto& module : modules_) {
        hash = digest(digest(hash, module.name), module.source);
    }
    global_name_ = fmt::format("__kestrova_{:016x}", hash);

    installer_ = "(() => {\nconst K = (";
    installer_ += scripts::dom;
    installer_ += ")();\nconst M = {};\n";
    for (const auto& module : modules_) {
        installer_ += "M[" + js_string(module.name) + "] = (";
        installer_ += module.source;
        installer_ += ")(K);\n";
    }
    installer_ += "Object.defineProperty(globalThis, " + js_string(global_name_) +
                  ", {value: {K, M}, configurable: true});\nreturn true;\n})()";
}

std::string PageHelpers::call_expression(std::string_view body, const nlohmann::json& args) const {
    std::string script = "(() => {\nconst H = globalThis[" + js_string(global_name_) +
                         "];\nif (!H) throw new Error(" + js_string(MISSING_HELPERS) +
                         ");\nreturn ((K, M, args) => {\n";
    script += body;
    script += "\n})(H.K, H.M, ";
    script += core::dump_json(args);
    script += ");\n})()";
    return script;
}

std::string PageHelpers::call_function(std::string_view body) const {
    std::string script = "function(...args) {\nconst H = globalThis[" + js_string(global_name_) +
                         "];\nif (!H) throw new Error(" + js_string(MISSING_HELPERS) +
                         ");\nconst K = H.K, M = H.M;\n";
    script += body;
    script += "\n}";
    return script;
}

bool reports_missing_helpers(std::string_view exception_text) {
    return exception_text.find(MISSING_HELPERS) != std::string_view::npos;
}

}  // namespace kestrova::cdp
