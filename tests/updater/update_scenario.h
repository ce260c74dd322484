#pragma once

#include "support/update_scenario.h"
#include "updater/wizard_events.h"

namespace kestrova::updater::testing {

using test::UpdateScenario;

// The wizard's command line for the scenario's update.
inline WizardOptions options_of(const UpdateScenario& scenario) {
    WizardOptions options;
    static_cast<update::UpdateParameters&>(options) = scenario.parameters();
    return options;
}

}  // namespace kestrova::updater::testing
