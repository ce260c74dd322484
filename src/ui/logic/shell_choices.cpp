#include "ui/logic/shell_choices.h"

namespace kestrova::ui {

const char* first_section_key(bool requests_waiting) {
    return requests_waiting ? "review" : "tasks";
}

}  // namespace kestrova::ui
