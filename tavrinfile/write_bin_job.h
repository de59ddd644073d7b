#pragma once

#include "tavrinfile/job_context.h"

namespace tavrinfile {

// The "writebin" job: writes the version's firmware.bin at the firmware's flash address.
JobResult write_bin_job(const JobContext& job);

}  // namespace tavrinfile
