#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

struct evp_md_ctx_st;

namespace burnkit {

// An MD5 digest that can be read part-way and then fed further.
class RunningMd5 {
public:
    RunningMd5();
    ~RunningMd5();
    RunningMd5(const RunningMd5&) = delete;
    RunningMd5& operator=(const RunningMd5&) = delete;

    void update(std::span<const uint8_t> bytes);
    // The digest of everything fed so far; feeding may go on.
    std::array<uint8_t, 16> digest() const;

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context_;
};

}  // namespace burnkit
