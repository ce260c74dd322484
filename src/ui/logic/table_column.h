#pragma once

// One column of a section's table: its identifier (the key of its remembered width), its heading
// and its initial width in pixels.
namespace kestrova::ui {

struct TableColumn {
    const char* id;
    const char* heading;
    int width;
};

}  // namespace kestrova::ui
