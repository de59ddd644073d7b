/*
 * Adapts ByteReader and ByteWriter to single-byte reads and whole-buffer writes. Each call that
 * fails as an interrupted I/O error is repeated, and every other error is passed on unchanged.
 */
#include "burnkit/protocol/byte_stream.h"

#include <algorithm>

namespace burnkit {

namespace {

bool is_interrupted(const serial::Error& error) {
    return error.kind == serial::ErrorKind::Io && error.io_kind == serial::IoKind::Interrupted;
}

}  // namespace

serial::Result<std::size_t> VectorWriter::write(std::span<const uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    // Reports the whole span as taken, so write_all finishes in one call.
    return bytes.size();
}

serial::Result<std::optional<uint8_t>> read_byte(ByteReader& reader) {
    uint8_t byte = 0;
    for (;;) {
        auto got = reader.read(std::span<uint8_t>(&byte, 1));
        // A read of zero bytes is the end of the stream, not an error.
        if (got) return *got == 0 ? std::nullopt : std::optional<uint8_t>(byte);
        if (!is_interrupted(got.error())) return common::unexpected(std::move(got).error());
    }
}

serial::Result<void> write_all(ByteWriter& writer, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        auto taken = writer.write(bytes);
        if (!taken) {
            if (is_interrupted(taken.error())) continue;
            return common::unexpected(std::move(taken).error());
        }
        // Without this, a writer that keeps taking nothing would loop forever.
        if (*taken == 0) return common::unexpected(serial::Error::io(serial::IoKind::WriteZero, "failed to write whole buffer"));
        // The min guards against a writer that reports more bytes than it was given, since subspan
        // past the end is not allowed.
        bytes = bytes.subspan(std::min(*taken, bytes.size()));
    }
    return {};
}

}  // namespace burnkit
