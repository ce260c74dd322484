#pragma once

#include <string_view>

#include <QColor>
#include <QIcon>

// The sidebar's navigation icons: one line-drawn set (1.8 px strokes on a 24-unit grid, round
// ends), painted in the colour of the button's text, so every icon has the same size and weight.
namespace kestrova::ui {

inline constexpr int NAV_ICON_SIZE = 20;

// The icon of a navigation key ("manual", "review", "tasks", "history", "settings"); a null icon
// for any other key.
QIcon navigation_icon(std::string_view key, const QColor& color);

}  // namespace kestrova::ui
