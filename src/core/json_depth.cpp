#include "core/json_depth.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrova::core {
namespace {

using nlohmann::json;

// Builds the document from the parser's events, the way json::parse does (a repeated key keeps
// its last value), and ends the parse at the first container past the depth bound.
class BoundedBuilder {
  public:
    BoundedBuilder(json& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

    bool too_deep() const { return too_deep_; }

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(json::number_integer_t value) { return add(value); }
    bool number_unsigned(json::number_unsigned_t value) { return add(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return add(value); }
    bool string(json::string_t& value) { return add(std::move(value)); }
    bool binary(json::binary_t& value) { return add(json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(json::string_t& name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    template <class Value>
    json* place(Value&& value) {
        if (open_.empty()) {
            root_ = json(std::forward<Value>(value));
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(json(std::forward<Value>(value)));
            return &parent.back();
        }
        json& slot = parent[key_];
        slot = json(std::forward<Value>(value));
        return &slot;
    }

    template <class Value>
    bool add(Value&& value) {
        place(std::forward<Value>(value));
        return true;
    }

    bool open(json container) {
        if (open_.size() >= max_depth_) {
            too_deep_ = true;
            return false;  // ends the parse here
        }
        open_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    json& root_;
    std::size_t max_depth_;
    std::vector<json*> open_;
    json::string_t key_;
    bool too_deep_ = false;
};

}  // namespace

bool json_nesting_exceeds(const nlohmann::json& value, std::size_t max_depth) {
    if (!value.is_structured()) return false;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > max_depth) return true;
        for (const nlohmann::json& child : *node) {
            if (child.is_structured()) pending.emplace_back(&child, depth + 1);
        }
    }
    return false;
}

BoundedJson read_bounded_json(std::string_view text, std::size_t max_depth) {
    BoundedJson result;
    BoundedBuilder builder(result.value, max_depth);
    const bool complete = json::sax_parse(text, &builder);
    if (complete) {
        result.outcome = JsonReadOutcome::ok;
    } else {
        result.value = json(json::value_t::discarded);
        result.outcome = builder.too_deep() ? JsonReadOutcome::too_deep : JsonReadOutcome::invalid;
    }
    return result;
}

nlohmann::json parse_bounded_json(std::string_view text, std::size_t max_depth) {
    return read_bounded_json(text, max_depth).value;
}

}  // namespace kestrova::core
