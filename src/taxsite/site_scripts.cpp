#include "taxsite/site_scripts.h"

namespace kestrova::taxsite {

namespace scripts {
extern const std::string_view site_navigation;
extern const std::string_view site_panels;
extern const std::string_view site_form;
extern const std::string_view site_result;
extern const std::string_view site_record;
extern const std::string_view site_query;
}  // namespace scripts

void add_site_scripts(cdp::Tab& tab) {
    tab.add_page_modules({{"navigation", scripts::site_navigation},
                          {"panels", scripts::site_panels},
                          {"form", scripts::site_form},
                          {"result", scripts::site_result},
                          {"record", scripts::site_record},
                          {"query", scripts::site_query}});
}

}  // namespace kestrova::taxsite
