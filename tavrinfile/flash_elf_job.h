#pragma once

#include "tavrinfile/job_context.h"

namespace tavrinfile {

// The "flash" job: builds the flash image of the version's firmware.elf (bootloader, partition
// table and application on the ESP32 family) and writes it.
JobResult flash_elf_job(const JobContext& job);

}  // namespace tavrinfile
