#include "ui/logic/window_geometry.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/text.h"

namespace kestrova::ui {

namespace {

// A title bar's worth of the window must stay on a screen for the user to drag it back.
constexpr int GRAB_MARGIN = 48;

std::optional<int> parse_int(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string window_geometry_setting_key(std::string_view window_key) {
    return fmt::format("ui.window.{}.geometry", window_key);
}

std::optional<GeometryText> parse_geometry(std::string_view raw) {
    const std::string text = core::trim(raw);
    if (text.empty()) {
        return std::nullopt;
    }
    const auto sign = text.find_first_of("+-");
    const std::string_view size = std::string_view(text).substr(0, sign);
    const auto cross = size.find('x');
    if (cross == std::string_view::npos) {
        return std::nullopt;
    }
    const auto width = parse_int(core::trim(size.substr(0, cross)));
    const auto height = parse_int(core::trim(size.substr(cross + 1)));
    if (!width || !height) {
        return std::nullopt;
    }
    GeometryText geometry{*width, *height};
    if (sign == std::string::npos) {
        return geometry;
    }
    // The position part: sign, digits, sign, digits, and nothing else; "+-" is a negative
    // coordinate (a screen left of or above the primary one), "-" an offset from the far edge.
    std::string_view rest = std::string_view(text).substr(sign);
    const auto coordinate = [&rest](bool& from_far_edge) -> std::optional<int> {
        if (rest.empty() || (rest.front() != '+' && rest.front() != '-')) {
            return std::nullopt;
        }
        from_far_edge = rest.front() == '-';
        rest.remove_prefix(1);
        const bool negative = !from_far_edge && !rest.empty() && rest.front() == '-';
        if (negative) {
            rest.remove_prefix(1);
        }
        const auto end = std::min(rest.find_first_of("+-"), rest.size());
        const auto digits = rest.substr(0, end);
        rest.remove_prefix(end);
        if (!all_digits(digits)) {
            return std::nullopt;
        }
        const auto value = parse_int(digits);
        if (!value) {
            return std::nullopt;
        }
        return negative ? -*value : *value;
    };
    bool x_from_right = false;
    bool y_from_bottom = false;
    const auto x = coordinate(x_from_right);
    const auto y = x ? coordinate(y_from_bottom) : std::nullopt;
    if (!x || !y || !rest.empty()) {
        return geometry;
    }
    geometry.has_position = true;
    geometry.x = *x;
    geometry.y = *y;
    geometry.x_from_right = x_from_right;
    geometry.y_from_bottom = y_from_bottom;
    return geometry;
}

std::string format_geometry(int width, int height, int x, int y) {
    // Always "+": a negative coordinate is "+-x", never an offset from the right or bottom edge.
    return fmt::format("{}x{}+{}+{}", width, height, x, y);
}

bool geometry_is_usable(std::string_view text, int min_width, int min_height) {
    const auto geometry = parse_geometry(text);
    return geometry && geometry->width >= min_width && geometry->height >= min_height;
}

std::string resolve_saved_geometry(std::string_view saved, std::string_view default_geometry,
                                   int min_width, int min_height) {
    if (geometry_is_usable(saved, min_width, min_height)) {
        return core::trim(saved);
    }
    return std::string(default_geometry);
}

bool geometry_has_position(std::string_view text) {
    const auto geometry = parse_geometry(text);
    // The text rule: exactly a sign, digits, a sign, digits after the size.
    const std::string trimmed = core::trim(text);
    const auto sign = trimmed.find_first_of("+-");
    return geometry && geometry->has_position &&
           std::string_view(trimmed).substr(sign).find("+-") == std::string_view::npos;
}

ScreenRect center_in(const ScreenRect& area, int width, int height) {
    return {area.x + std::max(0, (area.width - width) / 2),
            area.y + std::max(0, (area.height - height) / 2), width, height};
}

ScreenRect place_on_screens(const GeometryText& geometry, const std::vector<ScreenRect>& screens) {
    if (screens.empty()) {
        return {geometry.x, geometry.y, geometry.width, geometry.height};
    }
    const ScreenRect& primary = screens.front();
    auto fit = [](const ScreenRect& screen, int width, int height) {
        return std::pair{std::min(width, screen.width), std::min(height, screen.height)};
    };
    if (geometry.has_position) {
        for (const auto& screen : screens) {
            const int x = geometry.x_from_right
                              ? screen.x + screen.width - geometry.width - geometry.x
                              : geometry.x;
            const int y = geometry.y_from_bottom
                              ? screen.y + screen.height - geometry.height - geometry.y
                              : geometry.y;
            const bool grabbable = x + geometry.width - GRAB_MARGIN >= screen.x &&
                                   x + GRAB_MARGIN <= screen.x + screen.width && y >= screen.y &&
                                   y + GRAB_MARGIN <= screen.y + screen.height;
            if (grabbable) {
                const auto [width, height] = fit(screen, geometry.width, geometry.height);
                return {std::clamp(x, screen.x - (width - GRAB_MARGIN),
                                   screen.x + screen.width - GRAB_MARGIN),
                        std::clamp(y, screen.y, screen.y + screen.height - GRAB_MARGIN), width,
                        height};
            }
        }
    }
    const auto [width, height] = fit(primary, geometry.width, geometry.height);
    return center_in(primary, width, height);
}

}  // namespace kestrova::ui
