#pragma once

#include <string>
#include <vector>

namespace app::cli {

// `lumaret-cli calibrate`: measures a clear frame and a colour-target negative, fits
// the transforms, prints what the calibration screen shows and optionally stores the
// set. 0 on success, 1 when the inputs do not make a calibration, 2 for usage errors.
int run_calibrate_command(const std::vector<std::string>& arguments);

}  // namespace app::cli
