#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "serial/error.h"

namespace burnkit {

// Where bytes are read from (a serial port, a buffer).
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Reads up to buffer.size() bytes and says how many; 0 means the end of the stream.
    virtual serial::Result<std::size_t> read(std::span<uint8_t> buffer) = 0;
};

// Where bytes are written to (a port writer, a frame buffer).
class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    // Takes some leading part of the bytes and says how many; 0 means it takes no more.
    virtual serial::Result<std::size_t> write(std::span<const uint8_t> bytes) = 0;
};

// A writer that appends everything to a growing byte list; it never refuses a byte.
class VectorWriter final : public ByteWriter {
public:
    explicit VectorWriter(std::vector<uint8_t>& out) : out_(out) {}
    serial::Result<std::size_t> write(std::span<const uint8_t> bytes) override;

private:
    std::vector<uint8_t>& out_;
};

// One byte, std::nullopt at the end of the stream, or the reader's error; interrupted reads are retried.
serial::Result<std::optional<uint8_t>> read_byte(ByteReader& reader);

// Writes every byte, retrying interrupted writes; a writer that takes nothing fails as WriteZero.
serial::Result<void> write_all(ByteWriter& writer, std::span<const uint8_t> bytes);

}  // namespace burnkit
