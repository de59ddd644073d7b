#pragma once

#include <string>

#include "burnkit/cli/connect_request.h"
#include "burnkit/errors/report.h"
#include "burnkit/flasher/flasher.h"
#include "tavrinfile/job_context.h"

namespace tavrinfile {

// What both job kinds ask of connect: their own port, the ROM loader (no stub), and the write speed.
burnkit::ConnectRequest job_connect_request(const std::string& dev);

// Connects the flasher for a job; the job names its port, so no one is ever asked for one.
burnkit::ReportResult<burnkit::Flasher> connect_job(const JobContext& job, const burnkit::ConnectRequest& request);

}  // namespace tavrinfile
