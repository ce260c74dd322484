#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Remembered window geometry in its setting text form "{width}x{height}+{x}+{y}" (x and y may
// carry "-" for offsets from the right or bottom edge; a negative coordinate is written "+-x").
namespace kestrova::ui {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct GeometryText {
    int width = 0;
    int height = 0;
    bool has_position = false;
    int x = 0;
    int y = 0;
    bool x_from_right = false;
    bool y_from_bottom = false;
};

std::string window_geometry_setting_key(std::string_view window_key);

std::optional<GeometryText> parse_geometry(std::string_view text);
std::string format_geometry(int width, int height, int x, int y);

bool geometry_is_usable(std::string_view text, int min_width = 1, int min_height = 1);
// The saved text (trimmed) when usable, else the default.
std::string resolve_saved_geometry(std::string_view saved, std::string_view default_geometry,
                                   int min_width, int min_height);
bool geometry_has_position(std::string_view text);

// Top-left corner that centres a window of the given size on the area, never left of or above
// the area's own corner.
ScreenRect center_in(const ScreenRect& area, int width, int height);

// Where a remembered window goes: its own place when it overlaps one of the screens enough to be
// grabbed, else centred on the first (primary) screen; the size is cut to that screen. Offsets
// from the right or bottom edge are taken against the screen they refer to.
ScreenRect place_on_screens(const GeometryText& geometry, const std::vector<ScreenRect>& screens);

}  // namespace kestrova::ui
