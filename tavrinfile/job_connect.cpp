/*
 * Builds the connect settings that both job kinds share and opens a flasher with them, using the
 * job's configuration, backend and clock.
 */
#include "tavrinfile/job_connect.h"

#include "burnkit/cli/connect.h"
#include "burnkit/cli/console/terminal_prompt.h"

namespace tavrinfile {

namespace {

constexpr uint32_t WRITE_BAUD = 380400;

}  // namespace

burnkit::ConnectRequest job_connect_request(const std::string& dev) {
    burnkit::ConnectRequest request;
    request.port = dev;
    request.flash_baud = WRITE_BAUD;
    request.second_baud = WRITE_BAUD;
    request.load_stub = false;
    return request;
}

burnkit::ReportResult<burnkit::Flasher> connect_job(const JobContext& job, const burnkit::ConnectRequest& request) {
    // A fresh prompt is made for each call and lives only until connect returns.
    burnkit::TerminalPrompt prompt;
    return burnkit::connect(request, job.config, job.backend, prompt, job.clock);
}

}  // namespace tavrinfile
