#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/sim_device/reply.h"

namespace testing_support {

// A tag line of an 'S' device: '!', the two tag letters ("TP", "TR", "TO"), CR LF.
std::string tag_line(std::string_view tag);
// The T L line that names the last packet taken, as three little-endian bytes in Base64.
std::string lost_packet_tag(uint64_t last_taken);

// The device side of the packet protocol, for a device of type letter 'S', 'G' or 'M'. It answers a
// well-formed security request with an answer carrying its link key, and takes packets strictly in
// index order after a handshake; it refuses malformed requests, packets before a handshake, packets
// with a broken frame, repeats and packets out of order. An 'S' device reports a gap once with a
// T L line naming the last packet it took.
class SimPacketPeer {
public:
    // 'G' and 'M' packets have no length: the device expects `gm_data_size` data bytes in each.
    SimPacketPeer(char type_letter, uint8_t link_key, std::size_t gm_data_size);

    // Takes one request or packet from the front of `pending` and adds the replies it owes. Gives
    // the bytes taken; 0 when the front is a request or packet still incomplete; nothing when the
    // front begins no request or packet.
    std::optional<std::size_t> take(std::string_view pending, std::vector<Reply>& owed);

    void after_packet(uint64_t index, Reply reply);
    void lose_packet(uint64_t index);

    // The data of the packets taken since the last handshake, in index order.
    const std::vector<std::string>& packets() const { return packets_; }
    // What the device refused, in order, as short descriptions.
    const std::vector<std::string>& refusals() const { return refusals_; }
    int handshakes() const { return handshakes_; }

private:
    std::size_t take_request(std::string_view request, std::vector<Reply>& owed);
    std::optional<std::size_t> take_s_packet(std::string_view pending, std::vector<Reply>& owed);
    std::optional<std::size_t> take_gm_packet(std::string_view pending, std::vector<Reply>& owed);
    void deliver(uint64_t index, std::string data, std::vector<Reply>& owed);
    std::string answer() const;

    char type_letter_;
    uint8_t link_key_;
    std::size_t gm_data_size_;
    bool secured_ = false;
    uint64_t expected_ = 0;
    bool gap_reported_ = false;
    int handshakes_ = 0;
    std::map<uint64_t, Reply> after_packet_;
    std::set<uint64_t> to_lose_;
    std::vector<std::string> packets_;
    std::vector<std::string> refusals_;
};

}  // namespace testing_support
