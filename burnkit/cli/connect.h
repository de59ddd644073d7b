#pragma once

#include "burnkit/cli/config/config.h"
#include "burnkit/cli/connect_request.h"
#include "burnkit/cli/console/prompt.h"
#include "burnkit/flasher/flasher.h"
#include "burnkit/errors/report.h"
#include "serial/backend.h"
#include "common/clock.h"

namespace burnkit {

// Chooses the port, opens it through the backend at 115200 baud and connects the flasher; every
// failure comes back as a report.
ReportResult<Flasher> connect(const ConnectRequest& request, const Config& config, serial::Backend& backend,
                              Prompt& prompt, common::Clock& clock = common::system_clock());

}  // namespace burnkit
