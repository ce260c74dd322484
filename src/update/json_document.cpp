#include "update/json_document.h"

#include <string>

namespace kestrova::update {
namespace {

// The deepest nesting of arrays and objects, brackets inside strings not counted.
std::size_t nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++depth;
            if (depth > deepest) deepest = depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

Json parse_json_document(std::string_view text, std::string_view what) {
    if (nesting_depth(text) > MAX_JSON_NESTING) {
        throw ManifestValidationError(std::string(what) + " nests deeper than " +
                                      std::to_string(MAX_JSON_NESTING) + " levels");
    }
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        throw ManifestValidationError("invalid JSON in " + std::string(what) + ": " + error.what());
    } catch (const Json::out_of_range&) {
        // A number such as 1e999 is valid JSON text but no double holds it.
        throw ManifestValidationError("invalid JSON in " + std::string(what) +
                                      ": 数值超出可表示的范围");
    } catch (const Json::exception& error) {
        throw ManifestValidationError("invalid JSON in " + std::string(what) + ": " + error.what());
    }
}

}  // namespace kestrova::update
