/*
 * Sets the shared data folder's path from LUMARET_DATA_PATH.
 */
#include "common/paths.hpp"

namespace common {

const std::filesystem::path DATA_PATH = LUMARET_DATA_PATH;

}  // namespace common
