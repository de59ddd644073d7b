/*
 * Adapts flash write progress to console bars, one per segment. start creates a bar sized in
 * blocks; writing, advance and finish act on that bar, and finish drops it. Each of those three
 * calls is therefore valid only between a start and its finish.
 */
#include "burnkit/cli/console/segment_progress_bar.h"

#include <fmt/format.h>

#include "common/broken_assumption.h"

namespace burnkit {

SegmentProgressBar::SegmentProgressBar(std::FILE* out, bool visible, common::Clock& clock)
    : target_(Target{out, visible, &clock}) {}

ProgressBar& SegmentProgressBar::bar() {
    common::assume(bar_.has_value(), "a segment's progress moved before it started");
    return *bar_;
}

void SegmentProgressBar::start(uint32_t addr, uint64_t blocks) {
    addr_ = addr;
    // A start without a finish replaces the unfinished bar.
    bar_.reset();
    if (target_) {
        bar_.emplace(blocks, target_->out, target_->visible, *target_->clock);
    } else {
        // Without a target, the bar draws on standard error.
        bar_.emplace(blocks);
    }
}

void SegmentProgressBar::writing() {
    bar().set_message(fmt::format("segment 0x{:X} writing chunks", addr_));
}

void SegmentProgressBar::advance() {
    bar().inc(1);
}

void SegmentProgressBar::finish() {
    bar().finish_with_message(fmt::format("segment 0x{:X}", addr_));
    bar_.reset();
}

}  // namespace burnkit
