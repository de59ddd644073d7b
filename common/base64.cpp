/*
 * Decodes standard Base64 strictly. It checks length, padding and alphabet itself, then lets
 * OpenSSL's EVP_DecodeBlock decode whole four-character groups, and cuts the zero bytes that
 * padding produced.
 */
#include "common/base64.h"

#include <openssl/evp.h>

namespace common {

namespace {

bool in_alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
    // OpenSSL forgives white space and stray padding; the checks here keep the format strict.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!in_alphabet(text[i])) return std::nullopt;
    }
    // The empty text returns here, before the decode call.
    if (text.empty()) return std::vector<uint8_t>{};

    std::vector<uint8_t> bytes(text.size() / 4 * 3);
    const int written = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    // EVP_DecodeBlock writes 3 bytes for every 4 characters, padding included, so "QQ==" gives 3
    // bytes of which only the first is data; resizing by the padding count (2) leaves 1.
    if (written < 0 || static_cast<std::size_t>(written) != bytes.size()) return std::nullopt;
    bytes.resize(bytes.size() - padding);
    return bytes;
}

}  // namespace common
