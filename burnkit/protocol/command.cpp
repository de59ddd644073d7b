/*
 * Serializes loader requests through a SlipEncoder. Every request is written as an 8-byte header
 * (direction byte, command code, 16-bit payload length, 32-bit checksum) followed by its payload.
 * command_write visits the request variant. Data blocks go through data_command, which computes an
 * XOR checksum and adds a 16-byte block header and padding. Every other request builds its payload
 * with the matching payload overload and sends checksum 0.
 */
#include "burnkit/protocol/command.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "burnkit/protocol/little_endian.h"
#include "common/broken_assumption.h"

namespace burnkit {

namespace {

constexpr uint8_t REQUEST_DIRECTION = 0x00;
constexpr uint32_t DATA_CHECKSUM_SEED = 0xEF;
constexpr std::size_t DATA_HEADER_SIZE = 16;
constexpr std::size_t MAX_PAYLOAD_LENGTH = std::numeric_limits<uint16_t>::max();
constexpr std::array<uint8_t, 4> SYNC_PREAMBLE{0x07, 0x07, 0x12, 0x20};
constexpr std::size_t SYNC_FILL_SIZE = 32;
constexpr uint8_t SYNC_FILL = 0x55;

// This trait sends every DataFields instantiation down the data path at compile time.
template <class T>
struct IsData : std::false_type {};
template <CommandType Type>
struct IsData<Command::DataFields<Type>> : std::true_type {};

serial::Result<void> write_header(SlipEncoder& encoder, CommandType type, std::size_t payload_length,
                                  uint32_t checksum) {
    // The length is cast to 16 bits below, so a longer payload must not get this far.
    common::assume(payload_length <= MAX_PAYLOAD_LENGTH,
                   "a request payload is longer than its 16-bit length field");
    std::vector<uint8_t> header{REQUEST_DIRECTION, static_cast<uint8_t>(type)};
    append_u16(header, static_cast<uint16_t>(payload_length));
    append_u32(header, checksum);
    return encoder.write(header);
}

template <CommandType Type>
std::vector<uint8_t> payload(const Command::BeginFields<Type>& begin) {
    std::vector<uint8_t> out;
    for (uint32_t word : {begin.size, begin.blocks, begin.block_size, begin.offset}) append_u32(out, word);
    // A begin request that supports encryption gets a fifth zero word, making its payload 20 bytes
    // instead of 16.
    if (begin.supports_encryption) append_u32(out, 0);
    return out;
}

template <CommandType Type>
std::vector<uint8_t> payload(const Command::EndFields<Type>& end) {
    // The loader's flag means "stay in the loader".
    return {static_cast<uint8_t>(end.reboot ? 0 : 1)};
}

template <CommandType Type>
std::vector<uint8_t> payload(const Command::Bare<Type>&) {
    return {};
}

std::vector<uint8_t> payload(const Command::MemEnd& end) {
    std::vector<uint8_t> out;
    // The no_entry flag comes first, then the entry address.
    append_u32(out, end.no_entry ? 1 : 0);
    append_u32(out, end.entry);
    return out;
}

std::vector<uint8_t> payload(const Command::Sync&) {
    // The sync payload is the 4-byte preamble followed by 32 bytes of 0x55, 36 bytes in all.
    std::vector<uint8_t> out(SYNC_PREAMBLE.begin(), SYNC_PREAMBLE.end());
    out.insert(out.end(), SYNC_FILL_SIZE, SYNC_FILL);
    return out;
}

std::vector<uint8_t> payload(const Command::WriteReg& write) {
    std::vector<uint8_t> out;
    append_u32(out, write.address);
    append_u32(out, write.value);
    // Without a mask, all 32 bits are written.
    append_u32(out, write.mask.value_or(0xFFFFFFFF));
    append_u32(out, 0);  // delay
    return out;
}

std::vector<uint8_t> payload(const Command::ReadReg& read) {
    std::vector<uint8_t> out;
    append_u32(out, read.address);
    return out;
}

std::vector<uint8_t> payload(const Command::SpiAttach& attach) {
    // The SpiAttach and SpiAttachStub payloads differ only in this flag passed to the encoder.
    return spi_attach_params_encode(attach.spi_params, false);
}

std::vector<uint8_t> payload(const Command::SpiAttachStub& attach) {
    return spi_attach_params_encode(attach.spi_params, true);
}

std::vector<uint8_t> payload(const Command::ChangeBaud& change) {
    std::vector<uint8_t> out;
    append_u32(out, change.new_baud);
    append_u32(out, change.prior_baud);
    return out;
}

std::vector<uint8_t> payload(const Command::EraseRegion& erase) {
    std::vector<uint8_t> out;
    append_u32(out, erase.offset);
    append_u32(out, erase.size);
    return out;
}

// A data block: its checksum covers the data and the pad bytes, not the 16-byte block header.
serial::Result<void> data_command(SlipEncoder& encoder, CommandType type, std::span<const uint8_t> data,
                                  std::size_t pad_to, uint8_t pad_byte, uint32_t sequence) {
    // Checked before any sum: a pad_to near the size type's maximum would wrap it.
    const std::size_t block_length = std::max(data.size(), pad_to);
    // Caps the block at 65535 - 16 = 65519 bytes, so the block header plus the block still fits
    // the 16-bit length.
    common::assume(block_length <= MAX_PAYLOAD_LENGTH - DATA_HEADER_SIZE,
                   "a request payload is longer than its 16-bit length field");
    // A pad_to no larger than the data adds no padding.
    const std::size_t pad_length = block_length - data.size();

    uint8_t checksum = DATA_CHECKSUM_SEED;
    // For example, data 01 02 gives 0xEF^0x01^0x02 = 0xEC. Three pad bytes of 0xFF are an odd
    // count, so one 0xFF is applied, giving 0x13.
    for (uint8_t byte : data) checksum ^= byte;
    // Pad bytes cancel out in pairs.
    if (pad_length % 2 == 1) checksum ^= pad_byte;

    // The header's length covers the block header plus the padded data.
    if (auto written = write_header(encoder, type, DATA_HEADER_SIZE + block_length, checksum); !written) return written;
    std::vector<uint8_t> block_header;
    // The block header holds the block length, the sequence number and two zero words.
    append_u32(block_header, static_cast<uint32_t>(block_length));
    append_u32(block_header, sequence);
    append_u32(block_header, 0);
    append_u32(block_header, 0);
    if (auto written = encoder.write(block_header); !written) return written;
    if (auto written = encoder.write(data); !written) return written;
    const std::vector<uint8_t> pad(pad_length, pad_byte);
    return encoder.write(pad);
}

}  // namespace

CommandType Command::type() const {
    // Each request type carries its command code as a static member named type.
    return std::visit([](const auto& request) { return std::remove_cvref_t<decltype(request)>::type; }, variant);
}

serial::Result<void> command_write(const Command& command, SlipEncoder& encoder) {
    return std::visit(
        [&encoder](const auto& request) -> serial::Result<void> {
            using Request = std::remove_cvref_t<decltype(request)>;
            if constexpr (IsData<Request>::value) {
                return data_command(encoder, Request::type, request.data, request.pad_to, request.pad_byte,
                                    request.sequence);
            } else {
                const std::vector<uint8_t> body = payload(request);
                // Requests other than data blocks always send checksum 0.
                if (auto written = write_header(encoder, Request::type, body.size(), 0); !written) return written;
                return encoder.write(body);
            }
        },
        command.variant);
}

}  // namespace burnkit
