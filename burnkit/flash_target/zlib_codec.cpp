/*
 * Compresses a segment into one zlib stream and counts the bytes a zlib stream inflates to as its
 * chunks arrive, without keeping that output. Both report failures as serial::IoError, so flash
 * code can turn them into connection errors. The decoder's z_stream lives behind a pointer, is set
 * up once in the constructor and is released in the destructor only if setup worked.
 */
#include "burnkit/flash_target/zlib_codec.h"

#include <zlib.h>

#include <array>
#include <limits>
#include <string>

namespace burnkit {

namespace {

// Prefers zlib's own message, then the text zError gives for the code, then a generic text with
// the number.
serial::IoError zlib_failure(serial::IoKind kind, int code, const char* message) {
    std::string text = message != nullptr ? message : zError(code);
    return serial::IoError{kind, text.empty() ? "zlib error " + std::to_string(code) : text};
}

}  // namespace

common::Result<std::vector<uint8_t>, serial::IoError> zlib_compress(std::span<const uint8_t> bytes) {
    // uLong may be narrower than size_t, so larger inputs are refused before the casts below.
    if (bytes.size() > std::numeric_limits<uLong>::max()) {
        return common::unexpected(serial::IoError{serial::IoKind::InvalidInput, "segment too large to compress"});
    }
    // compressBound gives the worst-case size; the buffer is cut to the real length after
    // compressing.
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> compressed(length);
    const int code = compress2(compressed.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), 9);
    if (code != Z_OK) return common::unexpected(zlib_failure(serial::IoKind::Other, code, nullptr));
    compressed.resize(length);
    return compressed;
}

// Keeps zlib.h out of the header, and the z_stream at one address for its whole life, as zlib's
// state refers back to it.
struct InflateCounter::Stream {
    z_stream z{};
    bool ready = false;
    bool ended = false;
};

InflateCounter::InflateCounter() : stream_(std::make_unique<Stream>()) {
    // A failed setup is only recorded; every later feed then reports it as an error.
    stream_->ready = inflateInit(&stream_->z) == Z_OK;
}

InflateCounter::~InflateCounter() {
    if (stream_->ready) inflateEnd(&stream_->z);
}

common::Result<uint64_t, serial::IoError> InflateCounter::feed(std::span<const uint8_t> chunk) {
    z_stream& z = stream_->z;
    if (!stream_->ready) return common::unexpected(zlib_failure(serial::IoKind::Other, Z_MEM_ERROR, z.msg));
    // Only the count matters, so every round decodes into the same scratch buffer.
    std::array<uint8_t, 16384> scratch;
    // zlib's input pointer is not const, but inflate only reads through it.
    z.next_in = const_cast<Bytef*>(chunk.data());
    z.avail_in = static_cast<uInt>(chunk.size());
    while (!stream_->ended) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        const int code = inflate(&z, Z_SYNC_FLUSH);
        // Counts what this round wrote into the scratch buffer; the bytes themselves are thrown
        // away.
        total_ += scratch.size() - z.avail_out;
        if (code == Z_STREAM_END) {
            stream_->ended = true;
        } else if (code == Z_BUF_ERROR) {
            break;  // no progress possible: the input so far is used up
        } else if (code != Z_OK) {
            return common::unexpected(zlib_failure(serial::IoKind::InvalidData, code, z.msg));
        }
        // A full scratch buffer may mean more output is pending, so the loop goes on until input
        // is used up and the buffer has room left.
        if (z.avail_in == 0 && z.avail_out != 0) break;
    }
    // Bytes after the end of the stream are not part of it.
    if (stream_->ended && z.avail_in != 0) {
        return common::unexpected(serial::IoError{serial::IoKind::InvalidData, "data after the end of the zlib stream"});
    }
    return total_;
}

}  // namespace burnkit
