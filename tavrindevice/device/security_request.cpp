/*
 * Builds the random security request the link sends and derives the link key from the device's
 * answer.
 */
#include "tavrindevice/device/security_request.h"

#include <random>

#include "tavrincomm/comm/protocol_constants.h"

namespace tavrindevice {

namespace {

constexpr std::size_t PAIRED_DRAW = 6;
constexpr std::size_t PAIRED_BYTE = 16;

std::mt19937& generator() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

}  // namespace

std::vector<uint8_t> security_request() {
    std::uniform_int_distribution<int> letter('A', 'Y');
    std::vector<uint8_t> request(SECURITY_REQUEST_SIZE);
    request[0] = '>';
    for (std::size_t i = 1; i < SECURITY_REQUEST_SIZE - 2; ++i) {
        // Letters 'A' to 'Y' fill bytes 1 up to the two end bytes, except byte 16, which is set
        // from byte 6 below.
        if (i != PAIRED_BYTE) request[i] = static_cast<uint8_t>(letter(generator()));
    }
    request[PAIRED_BYTE] = tavrincomm::paired_request_byte(request[PAIRED_DRAW]);
    request[SECURITY_REQUEST_SIZE - 2] = '\n';
    request[SECURITY_REQUEST_SIZE - 1] = '\r';
    return request;
}

std::optional<uint8_t> answer_link_key(std::span<const uint8_t> answer) {
    if (answer.size() <= PAIRED_BYTE) return std::nullopt;
    // Sum of bytes 6 and 16, wrapped to one byte: 200 + 70 gives 14.
    return static_cast<uint8_t>(answer[PAIRED_DRAW] + answer[PAIRED_BYTE]);
}

}  // namespace tavrindevice
