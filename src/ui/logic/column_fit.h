#pragma once

#include <cstddef>
#include <vector>

// A table wider than its columns gives the room left over to its name columns, so that long
// names show whole at 1920 px; the columns' own widths (the remembered ones) stay what they are.
namespace kestrova::ui {

// The extra width of each column: what `available` leaves beyond the sum of `base`, shared among
// the `grow` columns in proportion to their base widths (the rounding rest to the last one);
// zero everywhere when there is no room left.
std::vector<int> extra_column_widths(const std::vector<int>& base, const std::vector<int>& grow,
                                     int available);

}  // namespace kestrova::ui
