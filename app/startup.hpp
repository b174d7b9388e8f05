#pragma once

#include <string>
#include <vector>

#include "app/state/application_state.hpp"
#include "core/settings/configuration.hpp"

namespace app {

// Fills the state from the configuration, as the window starts with it.
void fill_state(application_state& state, const lumaret::configuration& configuration,
                const std::vector<lumaret::configuration_layer>& layers);

}  // namespace app
