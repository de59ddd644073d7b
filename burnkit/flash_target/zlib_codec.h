#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "serial/io_error.h"
#include "common/result.h"

namespace burnkit {

// The bytes as one zlib stream (RFC 1950) at compression level 9.
common::Result<std::vector<uint8_t>, serial::IoError> zlib_compress(std::span<const uint8_t> bytes);

// A streaming zlib decoder that keeps only the count of the bytes it decoded.
class InflateCounter {
public:
    InflateCounter();
    ~InflateCounter();
    InflateCounter(const InflateCounter&) = delete;
    InflateCounter& operator=(const InflateCounter&) = delete;

    // Decodes the chunk and emits all output for the input so far; gives the total decoded count.
    common::Result<uint64_t, serial::IoError> feed(std::span<const uint8_t> chunk);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    uint64_t total_ = 0;
};

}  // namespace burnkit
