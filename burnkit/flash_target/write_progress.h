#pragma once

#include <cstdint>

namespace burnkit {

// What a flash write tells while a segment's blocks go out; the front end shows it.
class WriteProgress {
public:
    virtual ~WriteProgress() = default;

    // The segment at `addr` goes out in `blocks` blocks.
    virtual void start(uint32_t addr, uint64_t blocks) = 0;
    // Before a block goes out.
    virtual void writing() = 0;
    // After a block went out.
    virtual void advance() = 0;
    // After the segment's last block.
    virtual void finish() = 0;
};

// Shows nothing.
WriteProgress& no_progress();

}  // namespace burnkit
