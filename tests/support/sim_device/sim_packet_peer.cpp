/*
 * Plays the device side of the packet protocol: take reads the front of the pending bytes as a
 * 21-byte security request, an 'S' packet or a fixed-size 'G'/'M' packet. A well-formed request
 * resets the expected index and the taken packets, and owes an answer that carries the link key.
 * Packets then pass through deliver, which keeps only the next index in order and records
 * everything else as a refusal.
 */
#include "tests/support/sim_device/sim_packet_peer.h"

#include <fmt/format.h>

namespace testing_support {

namespace {

constexpr std::size_t REQUEST_SIZE = 21;
constexpr std::size_t S_HEADER = 5;
constexpr std::size_t S_TRAILER = 2;
constexpr std::size_t GM_HEADER = 5;
// The protocol's fixed values, as the devices' firmware has them: bytes 6 and 16 of a security
// request add up to 'A' + 'Y' (modulo 256), and an 'S' body byte is scrambled with the key and 0x5A.
constexpr uint8_t REQUEST_PAIR_SUM = 0x9A;
constexpr uint8_t BODY_MASK = 0x5A;

uint8_t byte_at(std::string_view text, std::size_t i) { return static_cast<uint8_t>(text[i]); }

bool request_letter(uint8_t c) { return c >= 'A' && c <= 'Y'; }

bool well_formed_request(std::string_view request) {
    // A request is '>', bytes 1 to 18, then LF CR; each of those bytes except byte 16 must be a
    // letter from A to Y.
    if (request[0] != '>' || request[19] != '\n' || request[20] != '\r') return false;
    for (std::size_t i = 1; i < 19; ++i) {
        if (i != 16 && !request_letter(byte_at(request, i))) return false;
    }
    return static_cast<uint8_t>(byte_at(request, 6) + byte_at(request, 16)) == REQUEST_PAIR_SUM;
}

}  // namespace

std::string tag_line(std::string_view tag) { return fmt::format("!{}\r\n", tag); }

std::string lost_packet_tag(uint64_t last_taken) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The three index bytes, least significant first, as one 24-bit Base64 group.
    const uint32_t group = static_cast<uint32_t>((last_taken & 0xFF) << 16 | (last_taken >> 8 & 0xFF) << 8 |
                                                 (last_taken >> 16 & 0xFF));
    std::string line = "!TL";
    for (int shift = 18; shift >= 0; shift -= 6) line += ALPHABET[group >> shift & 63];
    return line + "\r\n";
}

SimPacketPeer::SimPacketPeer(char type_letter, uint8_t link_key, std::size_t gm_data_size)
    : type_letter_(type_letter), link_key_(link_key), gm_data_size_(gm_data_size) {}

std::optional<std::size_t> SimPacketPeer::take(std::string_view pending, std::vector<Reply>& owed) {
    if (pending.empty()) return std::nullopt;
    // A request is checked only once all 21 bytes are present; a shorter front gives 0 so that the
    // caller waits.
    if (pending[0] == '>') return pending.size() < REQUEST_SIZE ? 0 : take_request(pending.substr(0, REQUEST_SIZE), owed);
    // A '#' or '^' that does not match the device type gives nothing, so SimDevice reads those
    // bytes as a command line.
    if (pending[0] == '#' && type_letter_ == 'S') return take_s_packet(pending, owed);
    if (pending[0] == '^' && (type_letter_ == 'G' || type_letter_ == 'M')) return take_gm_packet(pending, owed);
    return std::nullopt;
}

void SimPacketPeer::after_packet(uint64_t index, Reply reply) { after_packet_.insert_or_assign(index, std::move(reply)); }

void SimPacketPeer::lose_packet(uint64_t index) { to_lose_.insert(index); }

std::size_t SimPacketPeer::take_request(std::string_view request, std::vector<Reply>& owed) {
    if (!well_formed_request(request)) {
        refusals_.push_back("malformed security request");
        // A malformed request is consumed whole and leaves any earlier handshake in force.
        return request.size();
    }
    secured_ = true;
    expected_ = 0;
    gap_reported_ = false;
    packets_.clear();
    ++handshakes_;
    owed.push_back(Reply::line(answer()));
    return request.size();
}

std::optional<std::size_t> SimPacketPeer::take_s_packet(std::string_view pending, std::vector<Reply>& owed) {
    if (pending.size() < S_HEADER) return 0;
    // Byte 4 is the body length, so an 'S' packet spans 5 + length + 2 bytes; a 3-byte body needs
    // 10.
    const std::size_t length = byte_at(pending, 4);
    const std::size_t size = S_HEADER + length + S_TRAILER;
    if (pending.size() < size) return 0;
    if (pending.substr(S_HEADER + length, S_TRAILER) != "\n\r") {
        refusals_.push_back("'S' packet without LF CR after its body");
    } else if (!secured_) {
        refusals_.push_back("packet before the security handshake");
    } else {
        // Bytes 1 to 3 hold the index, least significant first.
        const uint64_t index = byte_at(pending, 1) | byte_at(pending, 2) << 8 | byte_at(pending, 3) << 16;
        std::string data(pending.substr(S_HEADER, length));
        for (char& c : data) c = static_cast<char>(static_cast<uint8_t>(c) ^ link_key_ ^ BODY_MASK);
        deliver(index, std::move(data), owed);
    }
    // A packet with a broken trailer, or one that arrives before the handshake, is still consumed
    // whole.
    return size;
}

std::optional<std::size_t> SimPacketPeer::take_gm_packet(std::string_view pending, std::vector<Reply>& owed) {
    const std::size_t size = GM_HEADER + gm_data_size_;
    if (pending.size() < size) return 0;
    uint64_t index = 0;
    for (std::size_t i = 1; i < GM_HEADER; ++i) {
        const char letter = pending[i];
        if (letter < 'A' || letter > 'Z') {
            refusals_.push_back("packet index that is not four letters");
            return size;
        }
        // The four letters form a base-26 number, most significant first: "AAAB" is 1 and "AABA"
        // is 26.
        index = index * 26 + static_cast<uint64_t>(letter - 'A');
    }
    if (!secured_) {
        refusals_.push_back("packet before the security handshake");
    } else {
        deliver(index, std::string(pending.substr(GM_HEADER, gm_data_size_)), owed);
    }
    return size;
}

void SimPacketPeer::deliver(uint64_t index, std::string data, std::vector<Reply>& owed) {
    // Erasing the index means only the first arrival is lost; a resend is taken.
    if (to_lose_.erase(index) > 0) return;
    if (index < expected_) {
        refusals_.push_back(fmt::format("repeated packet {}", index));
        return;
    }
    if (index > expected_) {
        refusals_.push_back(fmt::format("packet {} while expecting {}", index, expected_));
        // Only an 'S' device that has taken at least one packet reports a gap, and only once per
        // gap; taking the expected packet clears the flag.
        if (type_letter_ == 'S' && expected_ > 0 && !gap_reported_) {
            gap_reported_ = true;
            owed.push_back(Reply::line(lost_packet_tag(expected_ - 1)));
        }
        return;
    }
    packets_.push_back(std::move(data));
    ++expected_;
    gap_reported_ = false;
    if (auto found = after_packet_.find(index); found != after_packet_.end()) owed.push_back(found->second);
}

std::string SimPacketPeer::answer() const {
    // Bytes 6 and 16 add up to the key; neither may be a line end, or the answer would break apart.
    uint8_t byte_6 = 'A';
    // Example: with link key 0x4E, 'A' would leave 13 (CR) for byte 16, so byte 6 becomes 'B' and
    // byte 16 becomes 12.
    auto byte_16 = [&] { return static_cast<uint8_t>(link_key_ - byte_6); };
    while (byte_16() == '\r' || byte_16() == '\n') ++byte_6;
    std::string line = type_letter_ == 'S' ? "<DEVICEANSWERLINE" : "#DEVICEANSWERLINE";
    line[6] = static_cast<char>(byte_6);
    line[16] = static_cast<char>(byte_16());
    return line + (type_letter_ == 'S' ? "\r\n" : "\n");
}

}  // namespace testing_support
