/*
 * Wraps an OpenSSL EVP MD5 context behind an owning pointer. Every OpenSSL call except the freeing
 * is checked through common::assume with a message.
 */
#include "burnkit/partition_table/md5_digest.h"

#include <openssl/evp.h>

#include "common/broken_assumption.h"

namespace burnkit {

// Called by the owning pointer when the context goes.
void RunningMd5::Free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

RunningMd5::RunningMd5() : context_(EVP_MD_CTX_new()) {
    common::assume(context_ && EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr) == 1,
                   "the MD5 digest could not be started");
}

RunningMd5::~RunningMd5() = default;

void RunningMd5::update(std::span<const uint8_t> bytes) {
    common::assume(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1, "the MD5 digest failed");
}

std::array<uint8_t, 16> RunningMd5::digest() const {
    // Finishing a copy leaves the running context open, so update() may go on after a digest is
    // read.
    const std::unique_ptr<evp_md_ctx_st, Free> copy(EVP_MD_CTX_new());
    std::array<uint8_t, 16> result{};
    unsigned int length = 0;
    common::assume(copy && EVP_MD_CTX_copy_ex(copy.get(), context_.get()) == 1 &&
                       EVP_DigestFinal_ex(copy.get(), result.data(), &length) == 1 && length == result.size(),
                   "the MD5 digest failed");
    return result;
}

}  // namespace burnkit
