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
    // The position part: sign, digits, sign, digits, and nothing else.
    const std::string_view rest = std::string_view(text).substr(sign);
    const auto second = rest.find_first_of("+-", 1);
    if (second == std::string_view::npos) {
        return geometry;
    }
    const auto x_digits = rest.substr(1, second - 1);
    const auto y_digits = rest.substr(second + 1);
    if (!all_digits(x_digits) || !all_digits(y_digits)) {
        return geometry;
    }
    const auto x = parse_int(x_digits);
    const auto y = parse_int(y_digits);
    if (!x || !y) {
        return geometry;
    }
    geometry.has_position = true;
    geometry.x = *x;
    geometry.y = *y;
    geometry.x_from_right = rest.front() == '-';
    geometry.y_from_bottom = rest[second] == '-';
    return geometry;
}

std::string format_geometry(int width, int height, int x, int y) {
    return fmt::format("{}x{}{}{}{}{}", width, height, x < 0 ? "-" : "+", x < 0 ? -x : x,
                       y < 0 ? "-" : "+", y < 0 ? -y : y);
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
    return geometry && geometry->has_position;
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
