#pragma once

#include <chrono>
#include <cstdint>

#include "burnkit/protocol/command.h"
#include "burnkit/errors/error.h"

namespace burnkit {

class LoaderConnection;

// Sends the request with the port's time-out set to its own for the while; the response's value.
Result<uint32_t> command_with_timeout(LoaderConnection& link, std::chrono::milliseconds timeout,
                                      const Command& command);

// The outcome of a request whose value nobody reads.
template <class T>
Result<void> without_value(Result<T> outcome) {
    RETURN_IF_ERROR(outcome);
    return {};
}

}  // namespace burnkit
