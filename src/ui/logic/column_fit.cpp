#include "ui/logic/column_fit.h"

#include <cstdint>
#include <numeric>

namespace kestrova::ui {

std::vector<int> extra_column_widths(const std::vector<int>& base, const std::vector<int>& grow,
                                     int available) {
    std::vector<int> extra(base.size(), 0);
    const std::int64_t used = std::accumulate(base.begin(), base.end(), std::int64_t{0});
    std::int64_t grow_base = 0;
    for (const int column : grow) {
        if (column >= 0 && static_cast<std::size_t>(column) < base.size()) {
            grow_base += base[static_cast<std::size_t>(column)];
        }
    }
    const std::int64_t room = available - used;
    if (room <= 0 || grow_base <= 0) return extra;
    std::int64_t given = 0;
    int last = -1;
    for (const int column : grow) {
        if (column < 0 || static_cast<std::size_t>(column) >= base.size()) continue;
        const auto share =
            static_cast<int>(room * base[static_cast<std::size_t>(column)] / grow_base);
        extra[static_cast<std::size_t>(column)] = share;
        given += share;
        last = column;
    }
    extra[static_cast<std::size_t>(last)] += static_cast<int>(room - given);
    return extra;
}

}  // namespace kestrova::ui
