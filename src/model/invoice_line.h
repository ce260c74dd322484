#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrova::model {

inline constexpr const char* DEFAULT_UNIT = "项";

// One line of an invoice as requests, tasks and the service carry it: every field a string,
// quantity, unit price and amount as decimal texts. Members have initialisers so that designated
// initialisers may leave any of them out.
struct InvoiceLine {
    std::string product_id{};
    std::string product_name{};
    std::string search_keyword{};  // the tax site's product search text (e.g. "*服务*A")
    std::string spec{};
    std::string unit = DEFAULT_UNIT;
    std::string quantity{};
    std::string unit_price{};
    std::string amount{};
    // The source held something other than a record in this place of its list: a line no invoice
    // can be issued from. Written back as null, so that it keeps its place through the store.
    bool malformed = false;

    bool operator==(const InvoiceLine&) const = default;
};

// The eight keys in their order; a malformed line as null.
void to_json(nlohmann::json& json, const InvoiceLine& line);
void to_json(nlohmann::ordered_json& json, const InvoiceLine& line);
// Reads a line record loosely: each key's text form as it is (numbers in their shortest form,
// untrimmed: they are what the tax site is given); a missing or null key gives an empty string,
// also for `unit`. Anything but an object gives a malformed line of empty strings.
void from_json(const nlohmann::json& json, InvoiceLine& line);

// The line records of a JSON value: the objects of a list, in order; elements that are not
// objects are skipped and anything but a list gives no lines.
std::vector<InvoiceLine> invoice_lines_from_json(const nlohmann::json& items);

// Every element of a list in its place, elements that are not objects as malformed lines; anything
// but a list gives no lines. For tasks, which must not lose a line they cannot issue.
std::vector<InvoiceLine> invoice_lines_keeping_places(const nlohmann::json& items);

}  // namespace kestrova::model
