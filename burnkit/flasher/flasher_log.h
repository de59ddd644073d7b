#pragma once

#include <spdlog/logger.h>

namespace burnkit {

// The flasher's debug records, under the target "burnkit::flasher". The program installs no sink,
// so they are dropped unless someone adds one.
spdlog::logger& flasher_log();

}  // namespace burnkit
