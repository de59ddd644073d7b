#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "burnkit/cli/console/progress_bar.h"
#include "burnkit/flash_target/write_progress.h"
#include "common/clock.h"

namespace burnkit {

// The console bar of each flash segment's blocks, labelled with the segment's address.
class SegmentProgressBar final : public WriteProgress {
public:
    // Draws on standard error when it is a terminal.
    SegmentProgressBar() = default;
    // Draws on `out` when `visible`; tests pass a file and their own clock.
    SegmentProgressBar(std::FILE* out, bool visible, common::Clock& clock);

    void start(uint32_t addr, uint64_t blocks) override;
    void writing() override;
    void advance() override;
    void finish() override;

private:
    // Where the bars draw, when not the default.
    struct Target {
        std::FILE* out;
        bool visible;
        common::Clock* clock;
    };

    ProgressBar& bar();

    std::optional<Target> target_;
    uint32_t addr_ = 0;
    std::optional<ProgressBar> bar_;
};

}  // namespace burnkit
