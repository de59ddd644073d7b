/*
 * Runs one request through the link's with_timeout, so the port's earlier time-out comes back once
 * the command is done.
 */
#include "burnkit/link/timed_command.h"

#include "burnkit/link/loader_connection.h"

namespace burnkit {

Result<uint32_t> command_with_timeout(LoaderConnection& link, std::chrono::milliseconds timeout,
                                      const Command& command) {
    return link.with_timeout(timeout, [&](LoaderConnection& timed) { return timed.command(command); });
}

}  // namespace burnkit
