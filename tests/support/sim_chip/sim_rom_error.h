#pragma once

#include <cstdint>

namespace testing_support {

// Error bytes that the simulated loader answers with (status 1).
enum class SimRomError : uint8_t {
    InvalidMessage = 5,  // malformed payload, unknown request, a form the loader or stub does not take,
                         // a block size or erase size that chip and port do not use
    FailedToAct = 6,     // out of order: no write open, wrong sequence, wrong block count, bad range
    InvalidCrc = 7,      // data checksum mismatch
    FlashWriteError = 8, // data beyond the end of the flash
    DeflateError = 11,   // not zlib data, data after the stream's end, or a stream cut short
};

}  // namespace testing_support
