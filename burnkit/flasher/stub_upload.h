#pragma once

#include "burnkit/chips/chip.h"
#include "burnkit/errors/error.h"
#include "burnkit/flasher/stubs.h"

namespace burnkit {

class LoaderConnection;

// Loads the chip's flasher stub into RAM, starts it and checks its greeting. A stub this build
// lacks is MissingProgramData; link failures of the RAM writes are Flashing.
Result<void> upload_stub(LoaderConnection& link, Chip chip, const StubTable& stubs);

}  // namespace burnkit
