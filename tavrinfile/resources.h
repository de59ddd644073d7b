#pragma once

#include <string>
#include <vector>

namespace tavrinfile {

// Names of the firmware versions below resources/esp in the current folder, in listing order:
// the entries whose name begins with "v". Any failure gives an empty list.
std::vector<std::string> list_local_versions();

}  // namespace tavrinfile
