#pragma once

#include <cstdint>

#include "burnkit/cli/console/progress_bar.h"

namespace burnkit {

// The console bar of one flash segment's blocks, labelled with the segment's address.
class SegmentProgress {
public:
    SegmentProgress(uint32_t addr, uint64_t blocks);

    // Before a block goes out.
    void writing();
    // After a block went out.
    void advance();
    void finish();

private:
    uint32_t addr_;
    ProgressBar bar_;
};

}  // namespace burnkit
